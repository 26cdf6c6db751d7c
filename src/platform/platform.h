// The services of the operating system that the rest of the program uses. This folder is the only
// place that knows the program runs on Linux (POSIX, X11).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace dax {

// Milliseconds on a monotonic clock: wall time that never goes back (not processor time). Used for
// animation delays, the slideshow, loading times and frame rates.
long long now_msec();

// Suspends the calling thread for ms milliseconds; nothing for ms <= 0.
void sleep_msec(int ms);

// Full path of the running executable, or "" when it cannot be read.
std::string exe_path();

// Number of processors online, at least 1.
int online_processors();

// Value of an environment variable, or nullptr when it is not set.
const char* env_get(const char* name);

// Sets an environment variable for the rest of the run.
void env_set(const char* name, const char* value);

// 1 when path names an existing file or folder, else 0.
int path_exists(const char* path);

// While this is not 0, every thread the program would start is refused, as the system refuses
// one to a process that may make no more (a small `ulimit -u`), and libraries are asked to work
// without threads of their own. Tests set it; thread_refusals counts the starts it refused.
extern std::atomic<int> threads_refused;
extern std::atomic<int> thread_refusals;

// Starts fn on a new thread held in *t. false, with nothing started, when no thread can be had
// (the system refused it, or threads_refused is set).
bool start_thread(std::thread* t, std::function<void()> fn);

// 1 when a library may be asked to run threads of its own (0 while threads are refused). A
// library that cannot make one must then still decode, or be asked again without.
int library_threads_allowed();

// Runs part(k) for k = 0..n-1 and returns when all are done: parts 1..n-1 each on a new thread,
// part 0 on the calling thread, then the parts that got no thread, in order, on the calling thread
// too; then it waits for the threads it made. Parts must write disjoint data; worker parts must
// not call the toolkit. Parts that work together must let part 0 finish the whole work alone:
// a part that ran late finds nothing left to do. n < 1 counts as 1.
void split_work(int n, const std::function<void(int)>& part);

// Opens the shared library named by its soname (e.g. "libgs.so.10") with every symbol bound at
// once and kept out of the global scope. nullptr when it cannot be loaded, with *why set to
// "cannot load SONAME" (why may be nullptr).
void* lib_open(const char* soname, std::string* why);

// The address of the symbol name in an opened library (or in what it depends on); nullptr when
// there is none, with *why set to "SYMBOL missing" (why may be nullptr).
void* lib_symbol(void* lib, const char* name, std::string* why);

// Opens one of the program's own modules (file, e.g. "dax_e57xml.so") and returns the address of
// its function entry. The module is looked for next to the program, in the program's private
// library folder beside bin (an installed program), then in the build tree (test programs in its
// subfolders). nullptr when none opens, with *why set to "cannot load FILE" (why may be nullptr).
void* open_module_entry(const char* file, const char* entry, std::string* why);

}  // namespace dax
