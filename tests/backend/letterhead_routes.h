#pragma once

#include "backend/test_backend.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

namespace testbackend {

// The letterhead's part of the stateful backend: the logos it keeps and the brand colours it "finds" on web
// sites. The name, colour and footer line live in the profile like every other field.
struct LetterheadState
{
    QHash<QString, QByteArray> logos; // by user id
};

// The routes /api/me/brand-logo (POST multipart part "logo", PNG or JPEG up to 2 MB; DELETE) and
// /api/me/brand-site (colours for an address: a few known sites, none for "plain.example", a refusal for
// "nowhere.invalid", and three colours made from the host name for any other). `userOf` answers the account of
// a request (empty when it has none); `profileOf` the profile of an account, which the routes update.
void installLetterheadRoutes(TestBackend& backend, LetterheadState& state,
                             std::function<QString(const Request&)> userOf,
                             std::function<Json&(const QString& user)> profileOf);

} // namespace testbackend
