#include "app/sign_in/auth_gate.h"

#include <gtest/gtest.h>

namespace {

TEST(AuthGate, NeedsGate)
{
    struct Case
    {
        const char* name;
        bool signedInBefore;
        std::optional<Json> profile;
        bool reached;
        bool gate;
    };
    const Json anonymous{{"user_id", "u1"}, {"email", nullptr}};
    const Json withoutKey{{"user_id", "u1"}};
    const Json signedIn{{"user_id", "u1"}, {"email", "ann@example.com"}};
    const Json emptyEmail{{"user_id", "u1"}, {"email", ""}};
    const std::vector<Case> cases{
        {"offline, first start", false, std::nullopt, false, true},
        {"offline, signed in before", true, std::nullopt, false, false},
        {"offline wins over a stale profile", true, signedIn, false, false},
        {"offline with a profile, never signed in", false, signedIn, false, true},
        {"reached without profile, signed in before", true, std::nullopt, true, false},
        {"reached without profile, first start", false, std::nullopt, true, true},
        {"anonymous device account", false, anonymous, true, true},
        {"signed in elsewhere, then out: e-mail gone", true, anonymous, true, true},
        {"profile without the e-mail key", true, withoutKey, true, true},
        {"profile with e-mail", false, signedIn, true, false},
        {"empty text counts as an e-mail", false, emptyEmail, true, false},
        {"profile that is not an object", true, Json::array(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(auth_gate::needsGate(c.signedInBefore, c.profile, c.reached), c.gate);
    }
}

} // namespace
