#pragma once

#include <memory>

// One process-wide service behind an interface, made on first use, which tests replace with a fake.
// Instantiate it only in the service's own source file, so that one library holds the slot.
template <typename Service, typename Default>
class Replaceable
{
public:
    static Service& get()
    {
        auto& s = slot();
        if (!s)
            s = std::make_shared<Default>();
        return *s;
    }

    // A null pointer brings the default back at the next use.
    static void set(std::shared_ptr<Service> service) { slot() = std::move(service); }

private:
    static std::shared_ptr<Service>& slot()
    {
        static std::shared_ptr<Service> s;
        return s;
    }
};
