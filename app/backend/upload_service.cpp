#include "app/backend/upload_service.h"

namespace upload_service {

QCoro::Task<> uploadServiceProgress()
{
    co_return;
}

} // namespace upload_service
