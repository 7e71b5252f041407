#pragma once
// The queue of platform completions. Nothing the platform answers runs inside the call that asked:
// every completion waits here, with the name of its operation, until the host pumps the queue or
// picks one completion out of order.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform::sim {

class CompletionQueue {
public:
    void push(std::string operation, std::function<void()> completion);
    size_t size() const { return m_items.size(); }
    // Runs completions oldest first until none is left, including ones queued meanwhile.
    int pump();
    // Runs only the index-th queued completion; false when there is none.
    bool runAt(size_t index);
    std::vector<std::string> names() const;
    void clear();

private:
    struct Item {
        std::string operation;
        std::function<void()> completion;
    };
    std::deque<Item> m_items;
};

}  // namespace platform::sim
