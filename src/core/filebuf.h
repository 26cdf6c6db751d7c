// The open file, read whole into one memory block, and the byte readers over it.
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace dax {

extern unsigned char* bin_content;  // the file's bytes (a big_alloc block), or null; bin_resize
extern uint64_t bin_size;           // valid bytes; bin_resize, bin_clear
extern uint64_t bin_capacity;       // bytes in the held block; bin_resize, bin_clear

// Makes the buffer hold n bytes: the block is kept when n <= capacity < 2n, else a new block is
// taken (the old bytes are lost). 0 on success; 1 on failure (no block is held then). n = 0 clears.
int bin_resize(uint64_t n);
void bin_clear();
// Makes the buffer hold n >= bin_size bytes keeping the bytes it holds (the new ones undefined).
// 0 on success; 1 when no block can be had (the buffer is then unchanged).
int bin_grow(uint64_t n);

// Integer readers; the caller keeps pos + width <= bin_size (a ByteReader does that for readers).
int get_int2(int pos);
int get_int2o(int pos);
int get_int4(int pos);
int get_int4o(int pos);
uint64_t get_int8(int pos);
uint64_t get_int8o(int pos);

// First offset p in from..to where the len bytes of text stand wholly inside the buffer, or -1.
int find_strfix(int from, int to, const char* text, int len);

// Advance *pos over white space (TAB, LF, CR, blank), or over everything else; stop at bin_size.
void skip_white(uint64_t* pos);
void skip_nonwhite(uint64_t* pos);

// Writes the buffer to path; the status line says "saved file." or why it failed. 0 on success.
int do_save(const char* path);

// Opens a file by its UTF-8 path.
FILE* dax_fopen(const char* path, const char* mode);

}  // namespace dax
