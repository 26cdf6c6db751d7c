// Glue between the JPEG readers and libjpeg: the error manager that brings library errors back to
// the reader (by longjmp) and shows them on the error screen.
#pragma once

#include <setjmp.h>
#include <stdio.h>

#include <jerror.h>
#include <jpeglib.h>

namespace dax {

// The text the library gives for data of 12-bit precision: the 8-bit reader hands such data over.
extern const char kJpegPrecision12[];

struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf env;                    // where a library error jumps back to
  char message[JMSG_LENGTH_MAX];  // the library's text of the last error
};

// Installs the error manager on a decompress object (before jpeg_create_decompress). A library
// error formats its message into err->message, destroys the object and jumps back to err->env:
// with 12 when the message is kJpegPrecision12, else with 2. The reader then shows the message on
// the error screen, once its workers have stopped. Warnings are printed as "warning(%d): %s\n";
// trace messages are ignored. The function that calls setjmp on env must hold no objects with
// destructors.
void jpeg_error_setup(jpeg_decompress_struct* ci, JpegError* err);

}  // namespace dax
