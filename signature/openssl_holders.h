// Owners of OpenSSL objects: one unique_ptr per kind, freed with the kind's own function.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>

#include "signature/free_with.h"

namespace pel {

// The function is part of the type, so a holder stores no function pointer and cannot be given the
// wrong one at run time. unique_ptr skips the deleter when it holds null.
template <auto freeFunction>
using opensslDeleter = freeWith<freeFunction>;

// Binds X509_free as the element function, because the deleter passes one argument only. A stack
// of three certificates gets three X509_free calls, each dropping one reference, and then the
// stack itself goes; the stack must therefore own a reference to each element.
inline void freeCertificateStack(STACK_OF(X509) * stack) noexcept {
  sk_X509_pop_free(stack, X509_free);
}

// A stack of certificates that belong to someone else: only the stack is freed.
inline void freeStackOnly(STACK_OF(X509) * stack) noexcept {
  // Reference counts stay as they are, so the certificates' owners must outlive any use of the
  // stack. Popping with X509_free here would drop references that the stack never took.
  sk_X509_free(stack);
}

using bioHolder = std::unique_ptr<BIO, opensslDeleter<BIO_free_all>>;
using keyHolder = std::unique_ptr<EVP_PKEY, opensslDeleter<EVP_PKEY_free>>;
using digestContextHolder = std::unique_ptr<EVP_MD_CTX, opensslDeleter<EVP_MD_CTX_free>>;
using certificateHolder = std::unique_ptr<X509, opensslDeleter<X509_free>>;
using certificateStackHolder =
    std::unique_ptr<STACK_OF(X509), opensslDeleter<freeCertificateStack>>;
using borrowedCertificatesHolder = std::unique_ptr<STACK_OF(X509), opensslDeleter<freeStackOnly>>;
using certificateStoreHolder = std::unique_ptr<X509_STORE, opensslDeleter<X509_STORE_free>>;
using pkcs12Holder = std::unique_ptr<PKCS12, opensslDeleter<PKCS12_free>>;
using pkcs7Holder = std::unique_ptr<PKCS7, opensslDeleter<PKCS7_free>>;
using timeStampRequestHolder = std::unique_ptr<TS_REQ, opensslDeleter<TS_REQ_free>>;
using timeStampResponseHolder = std::unique_ptr<TS_RESP, opensslDeleter<TS_RESP_free>>;
using timeStampInfoHolder = std::unique_ptr<TS_TST_INFO, opensslDeleter<TS_TST_INFO_free>>;
using timeStampVerifyHolder = std::unique_ptr<TS_VERIFY_CTX, opensslDeleter<TS_VERIFY_CTX_free>>;
using messageImprintHolder = std::unique_ptr<TS_MSG_IMPRINT, opensslDeleter<TS_MSG_IMPRINT_free>>;
using algorithmHolder = std::unique_ptr<X509_ALGOR, opensslDeleter<X509_ALGOR_free>>;
using integerHolder = std::unique_ptr<ASN1_INTEGER, opensslDeleter<ASN1_INTEGER_free>>;

}  // namespace pel
