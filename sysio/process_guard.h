#pragma once
// What a program of this system makes of the process it was started in,
// before it opens anything: a scheduled event or a careless shell may hand it
// closed standard descriptors, a file-size limit or a termination signal at
// any moment, and none of them may cost a data file or leave a temporary.
// Threads: call it once, from main, before any other thread exists; the
// handlers it installs are async-signal-safe.

namespace sysio {

// Call first thing in main, once.
//
// - Descriptors 0, 1 and 2 that are closed are opened on the null device, so
//   that no data file can become standard output or error and receive the
//   console's messages. When that is impossible the process ends at once
//   with status 1, before it has touched any file.
// - SIGXFSZ is ignored: a write past a file-size limit then fails with EFBIG
//   and is rolled back or reported like any failed write, instead of ending
//   the process between the two halves of a record.
// - SIGTERM, SIGINT and SIGHUP remove the temporaries of pending replacements
//   and end the process with status 1. A signal the process inherited as
//   ignored (nohup, a background job) stays ignored.
//
// Not thread-safe; the programs are single-threaded.
void guardProcess();

}  // namespace sysio
