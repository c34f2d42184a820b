#pragma once
// The calling process's own peak resident memory, for tests and benchmarks that bound it.
namespace orvessa::testing {

// VmHWM in KiB, or -1 when it cannot be read. Not getrusage: its figure survives execve and would
// count the memory of the process that spawned this one.
long peak_resident_kib();

}  // namespace orvessa::testing
