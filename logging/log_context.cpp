#include "logging/log_context.h"

namespace kvu {

namespace {

thread_local std::string t_label;

}  // namespace

void setLogContext(std::string label) {
    t_label = std::move(label);
}

const std::string& logContext() {
    return t_label;
}

}  // namespace kvu
