#pragma once

#include <QCoroTask>

// Progress of uploads as a system service would show it. No such service exists here: it does nothing.
namespace upload_service {

QCoro::Task<> uploadServiceProgress();

} // namespace upload_service
