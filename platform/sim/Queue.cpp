#include "platform/sim/Queue.h"

#include <utility>

namespace platform::sim {

void CompletionQueue::push(std::string operation, std::function<void()> completion) {
    m_items.push_back({std::move(operation), std::move(completion)});
}

int CompletionQueue::pump() {
    int ran = 0;
    while (!m_items.empty()) {
        // Taken out before it runs: the completion may queue more, run others or clear the queue.
        Item item = std::move(m_items.front());
        m_items.pop_front();
        if (item.completion) item.completion();
        ++ran;
    }
    return ran;
}

bool CompletionQueue::runAt(size_t index) {
    if (index >= m_items.size()) return false;
    auto at = m_items.begin() + static_cast<std::ptrdiff_t>(index);
    Item item = std::move(*at);
    m_items.erase(at);
    if (item.completion) item.completion();
    return true;
}

std::vector<std::string> CompletionQueue::names() const {
    std::vector<std::string> out;
    out.reserve(m_items.size());
    for (const auto& item : m_items) out.push_back(item.operation);
    return out;
}

void CompletionQueue::clear() {
    // Moved out first: destroying a completion may release objects whose destructors reach the queue.
    std::deque<Item> old;
    old.swap(m_items);
}

}  // namespace platform::sim
