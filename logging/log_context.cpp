/*
 * Each thread holds a shared pointer to a mutex-guarded label. Threads handed the same pointer
 * through shareLogContext see each other's updates, and a thread that has neither set nor shared a
 * label reads an empty one.
 */
#include "logging/log_context.h"

#include <mutex>

namespace kvu {

struct LogLabel {
    std::mutex mutex;
    std::string text;
};

namespace {

thread_local SharedLogLabel t_label;

}  // namespace

void setLogContext(std::string label) {
    if (!t_label) {
        // The label is created on first set, so threads that never label themselves do not
        // allocate one.
        t_label = std::make_shared<LogLabel>();
    }
    std::lock_guard lock(t_label->mutex);
    t_label->text = std::move(label);
}

std::string logContext() {
    if (!t_label) {
        return {};
    }
    std::lock_guard lock(t_label->mutex);
    return t_label->text;
}

SharedLogLabel sharedLogContext() {
    return t_label;
}

void shareLogContext(SharedLogLabel label) {
    t_label = std::move(label);
}

}  // namespace kvu
