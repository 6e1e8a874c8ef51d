#pragma once
// OpenSSL's libcrypto, kept for the whole life of the process.

namespace platform {

// Called first thing in main (and by the platform's first user of libcrypto, for programs that do
// not): by default libcrypto tears itself down in an exit handler, while threads of ours may still
// run (a worker finishing its last block, a transfer under way). Their per-thread state then
// outlives its keys: a thread ending after the teardown leaks its error record, and one still
// using libcrypto uses freed tables. Kept, it goes with the process.
void keepCryptoLibraryForTheProcess();

}  // namespace platform
