// ocutrax_result_text through the public header: every code a call documents has a text of its
// own, the codes the library and the tracker share say both meanings, and anything else is
// reported as unknown rather than misnamed.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "ocutrax/ocutrax.h"

namespace {

struct Case {
    int32_t code;
    const char* expected;  // a part of the text that says what the code means
};

TEST(ResultText, NamesEveryDocumentedCode) {
    const Case cases[] = {
        {OCUTRAX_OK, "done"},
        {OCUTRAX_NO_RESULT, "no result yet"},
        {OCUTRAX_BAD_ARGUMENT, "bad argument"},
        {OCUTRAX_TEXT_TOO_LONG, "too long"},
        {OCUTRAX_NOT_CONNECTED, "not connected"},
        {OCUTRAX_LINK_NOT_OPEN, "link system not open"},
        {OCUTRAX_CONNECT_TIMEOUT, "timed out"},
        {OCUTRAX_WRONG_VERSION, "protocol version"},
        {OCUTRAX_CONNECT_REFUSED, "refused"},
        {OCUTRAX_TRACKER_UNKNOWN_COMMAND, "does not know the command"},
        {OCUTRAX_TRACKER_BAD_ARGUMENTS, "malformed"},
        {OCUTRAX_TRACKER_WRONG_MODE, "current mode"},
        {OCUTRAX_TRACKER_NOT_CONNECTED, "connected to it"},
        {OCUTRAX_TRACKER_UNAVAILABLE, "does not provide"},
        {OCUTRAX_FILE_WRITE_ERROR, "could not be written"},
        {OCUTRAX_TRANSFER_REFUSED, "no transfer active"},
        {OCUTRAX_TRANSFER_TIMEOUT, "within 1000 ms"},
        {OCUTRAX_TRANSFER_WRONG_BLOCK, "another offset"},
        {OCUTRAX_FILE_NAME_REFUSED, "name was refused"},
        {OCUTRAX_TRANSFER_CANCELLED, "cancelled"},
        {10035, "would block"},
        {10048, "address already in use"},
        {10049, "address not available"},
        {10051, "network is unreachable"},
        {10060, "timed out"},
        {10061, "connection refused"},
        {10065, "no route to host"},
        {10999, "Windows Sockets error number"},  // a socket error without a text of its own
        {1, "unknown result code"},
        {-99, "unknown result code"},
        {10000, "unknown result code"},  // socket errors are above 10000
        {INT32_MIN, "unknown result code"},
        {INT32_MAX, "Windows Sockets error number"},
    };
    for (const Case& c : cases) {
        const char* text = ocutrax_result_text(c.code);
        ASSERT_NE(text, nullptr) << c.code;
        EXPECT_NE(std::string(text).find(c.expected), std::string::npos)
            << c.code << ": \"" << text << "\"";
    }
}

TEST(ResultText, DistinctCodesGetDistinctTexts) {
    // A user who prints the text of a failed call must be able to tell the failures apart.
    const int32_t codes[] = {0,    1000, -1,   -2,   -3,   -4,    -5,    -100,  -110,  -112, -113,
                             -114, -200, -201, -202, -203, 32767, 10035, 10048, 10060, 10061};
    std::set<std::string> texts;
    for (int32_t code : codes) {
        EXPECT_TRUE(texts.insert(ocutrax_result_text(code)).second) << code;
    }
}

TEST(ResultText, WorksWithTheLinkClosed) {
    close_ocutrax_system();
    EXPECT_STREQ(ocutrax_result_text(ocutrax_open()), ocutrax_result_text(OCUTRAX_LINK_NOT_OPEN));
}

}  // namespace
