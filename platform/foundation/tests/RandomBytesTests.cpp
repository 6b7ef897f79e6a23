/*
 * Checks the two random sources: kernelRandomBytes must fill a buffer or report failure, and
 * randomBytes must still fill one when the kernel source fails. The failing cases run through
 * runWithGetrandomFailing, which answers with an "exit N" string, so each lambda's return value
 * encodes the outcome.
 */
#include "platform/foundation/RandomBytes.h"
#include "platform/foundation/tests/WithGetrandomFailing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace morvelt;
using morvelt::testing::runWithGetrandomFailing;

namespace {

TEST(RandomBytesTest, KernelSourceFillsAndGivesUpOnAPersistentFailure)
{
    std::array<unsigned char, 64> bytes{};
    ASSERT_TRUE(kernelRandomBytes(bytes.data(), bytes.size()));
    // The buffer starts zeroed, so staying all zero would show nothing was written.
    EXPECT_NE(bytes, decltype(bytes){}) << "64 random bytes are not all zero";

    // Exit 1: gave up; 0: claimed to have filled. An interruption without end counts too.
    for (int error : {EINTR, EIO, ENOSYS}) {
        EXPECT_EQ("exit 1",
                  runWithGetrandomFailing(error,
                                          [] {
                                              unsigned char some[16];
                                              return kernelRandomBytes(some, sizeof some) ? 0 : 1;
                                          }))
            << std::strerror(error);
    }
}

TEST(RandomBytesTest, FallsBackWhenTheKernelSourceFails)
{
    // 2: the bytes came (64 bytes of zeros would say they did not).
    EXPECT_EQ("exit 2", runWithGetrandomFailing(EIO, [] {
                  std::array<unsigned char, 64> bytes{};
                  randomBytes(bytes.data(), bytes.size());
                  // Returns 2 only if the fallback wrote something non-zero; 1 would mean
                  // randomBytes returned with the buffer untouched.
                  return bytes == decltype(bytes){} ? 1 : 2;
              }));
}

} // namespace
