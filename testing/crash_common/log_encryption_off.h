// Turns the log-encryption switch off for as long as the object lives, so a
// test can run the product's roads with encryption off.

#ifndef TESTING_CRASH_COMMON_LOG_ENCRYPTION_OFF_H_
#define TESTING_CRASH_COMMON_LOG_ENCRYPTION_OFF_H_

#include "qzcrypto/crypt_file_helper.h"

class ScopedLogEncryptionOff {
 public:
  ScopedLogEncryptionOff() { SetLogEncryptionDisabledForTesting(true); }
  ~ScopedLogEncryptionOff() { SetLogEncryptionDisabledForTesting(false); }
  ScopedLogEncryptionOff(const ScopedLogEncryptionOff&) = delete;
  ScopedLogEncryptionOff& operator=(const ScopedLogEncryptionOff&) = delete;
};

#endif  // TESTING_CRASH_COMMON_LOG_ENCRYPTION_OFF_H_
