#pragma once
// The reference implementations the tests compare with (their low-level interfaces are marked
// deprecated in this OpenSSL).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/md5.h>
