#pragma once

#include <nlohmann/json.hpp>

// Backend records, request bodies and cache files: JSON maps that keep their keys in the order they were
// written, because request bodies and cache files fix that order.
using Json = nlohmann::ordered_json;
