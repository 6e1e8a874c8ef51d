#include "platform/security/crypto_library.hpp"

#include <openssl/crypto.h>

namespace platform {

// Only the first initialisation in a process decides whether libcrypto registers its exit
// handler; later ones (libcurl's among them) leave that choice alone.
void keepCryptoLibraryForTheProcess() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace platform
