#pragma once

#include <functional>

namespace morvelt {

// A queue of blocks. The main queue runs them FIFO on the main run loop; a global queue runs them
// concurrently on a shared pool of worker threads. Blocks given to a global queue must capture copies
// of what they need and hop back with mainQueue().async to touch screens, lists or the clipboard.
class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(std::function<void()> block) = 0;
};

enum class QueuePriority { High, Default, Low, Background };

Queue& mainQueue();
Queue& globalQueue(QueuePriority priority = QueuePriority::Default);

// The processors this process may run on (its affinity, which a pinned run narrows), at least 1.
unsigned availableCores();

// Blocks until every block handed to the global queues so far has finished (tests and shutdown).
void waitForGlobalQueues();

} // namespace morvelt
