// SPDX-License-Identifier: Zlib
// What the leak check of a sanitized test program passes over: what a system library keeps and
// never frees, which no code of ours holds.
// libdbus, which SDL's video starts: where a display is named and no session bus runs (ssh -X, a
// bare Xvfb), it looks for a bus through X and keeps what it allocated on the way. x265, the HEVC
// encoder that the codecs' tests make HEIC pictures with, keeps blocks of every encoder it starts.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libx265.so\n"; }

// A death test compares all that its child printed: the leak check says nothing of what it passed
// over.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
