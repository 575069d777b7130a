// queue.cpp - the external data queue of PUSH, QUEUE, PULL and QUEUED().
#include "interp.h"
#include "streams.h"

namespace rexx {

void queueLine(Activity &act, std::string line, bool lifo) {
    std::deque<std::string> &q = act.instance->dataQueue;
    if (lifo) q.push_front(std::move(line));
    else q.push_back(std::move(line));
}

size_t queuedLines(Activity &act) { return act.instance->dataQueue.size(); }

std::string pullLine(Activity &act) {
    std::deque<std::string> &q = act.instance->dataQueue;
    if (q.empty()) return inputLine(act);
    std::string line = std::move(q.front());
    q.pop_front();
    return line;
}

}  // namespace rexx
