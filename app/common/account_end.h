#pragma once

#include <QCoroTask>

#include <functional>

// The end of the signed-in account on this computer (signed out, or deleted): the app's top puts the sign-in
// gate up. A screen that ends the account announces it here, and the top says what follows, so that no screen
// needs to know what lies above it.
namespace account_end {

// What follows; the root gate installs it. Without one, the announcement does nothing.
void setSignedOutHandler(std::function<void()> handler);

// The account has ended: the sign-in gate comes up.
QCoro::Task<> signedOut();

} // namespace account_end
