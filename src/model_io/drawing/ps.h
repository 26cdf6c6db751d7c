// PostScript files: the program is run by the interpreter (Ghostscript, in a process of its own,
// always with -dSAFER, under a time and a memory limit) onto a 792 x 612 page, which the view does
// not show: the view is an empty flat 2-D scene over the background.
#pragma once

#include <string>

namespace dax {

// What a run of the interpreter came to.
enum ps_run_result {
  ps_ran,            // the program ran to its end
  ps_error,          // the interpreter reported an error in the program
  ps_time_out,       // the program ran past ps_time_limit_ms and was ended
  ps_out_of_memory,  // the program asked for more than ps_memory_limit_mb and was stopped
  ps_no_context,     // the interpreter could not be made
  ps_no_library,     // the interpreter's library could not be loaded
};

extern int ps_time_limit_ms;    // how long a program may run; tests shorten it
extern int ps_memory_limit_mb;  // how much memory a program may take; tests lower it
// Runs the open file as a program and leaves the page (a PPM) in *page; ps_run_ghostscript
// unless a test puts another in.
extern int (*ps_interpreter)(std::string* page);
int ps_run_ghostscript(std::string* page);

// The opener of the import dispatcher: 0, or 1 when the interpreter cannot be made, its library
// cannot be loaded or the program ran past the time or memory limit (the error screen shows).
int OpenPsFile(char* path);

}  // namespace dax
