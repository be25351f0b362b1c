#include "station/rx/rx_update.h"

#include <iterator>

namespace qav {

namespace {

size_t textCount(const RXUpdate& u) { return u.Lines.size() + u.Monitor.size() + u.Texts.size(); }

// Two updates shown one after the other leave the labels as one update
// would that has the later carrier and the later CRC and status where the
// later has them, unless both change the status and differently: the RX
// label may show one and not the other, so a change of status keeps an
// update of its own. Changes of status are few (the operator, a
// transmission), so these stay few too. Where the texts go among the
// labels does not matter: the window sets the labels and appends the texts
// of everything it takes before it next draws.
bool oneUpdateWillDo(const RXUpdate& earlier, const RXUpdate& later) {
    return earlier.Status.empty() || later.Status.empty() || earlier.Status == later.Status;
}

// later's labels over earlier's, into earlier.
void labelsOnto(RXUpdate& earlier, RXUpdate& later) {
    earlier.Carrier = later.Carrier;
    if (!later.CRC.empty()) earlier.CRC = std::move(later.CRC);
    if (!later.Status.empty()) earlier.Status = std::move(later.Status);
}

// earlier's labels under later's, into later.
void labelsUnder(RXUpdate& earlier, RXUpdate& later) {
    if (later.CRC.empty()) later.CRC = std::move(earlier.CRC);
    if (later.Status.empty()) later.Status = std::move(earlier.Status);
}

template <typename T>
void eraseFirst(std::vector<T>& v) {
    v.erase(v.begin());
}

}  // namespace

void RXUpdateQueue::noteTexts(Waiting::iterator update, const RXUpdate& texts) {
    if (!texts.Monitor.empty()) chatter_.push_back(update);
    if (!texts.Lines.empty() || !texts.Texts.empty()) kept_.push_back(update);
}

bool RXUpdateQueue::post(RXUpdate update) {
    const size_t texts = textCount(update);
    std::lock_guard<std::mutex> lock(mu_);
    const bool wasEmpty = updates_.empty();
    // A status-only update (one per captured block) goes into the last,
    // and an update with texts into a last that has none: a flood of any
    // kind leaves no more updates than texts, besides the changes of
    // status.
    if (!wasEmpty && oneUpdateWillDo(updates_.back(), update) && (texts == 0 || textCount(updates_.back()) == 0)) {
        RXUpdate& last = updates_.back();
        labelsOnto(last, update);
        if (texts > 0) {
            last.Lines = std::move(update.Lines);
            last.Monitor = std::move(update.Monitor);
            last.Texts = std::move(update.Texts);
            noteTexts(std::prev(updates_.end()), last);
        }
    } else {
        updates_.push_back(std::move(update));
        noteTexts(std::prev(updates_.end()), updates_.back());
    }
    texts_ += texts;
    while (texts_ > kRXWaitingTexts) dropOldest();
    return wasEmpty;
}

void RXUpdateQueue::dropOldest() {
    Waiting::iterator it;
    if (!chatter_.empty()) {
        it = chatter_.front();
        eraseFirst(it->Monitor);
        if (it->Monitor.empty()) chatter_.pop_front();
    } else {
        it = kept_.front();
        eraseFirst(!it->Lines.empty() ? it->Lines : it->Texts);
        if (it->Lines.empty() && it->Texts.empty()) kept_.pop_front();
    }
    --texts_;
    ++dropped_;
    if (textCount(*it) > 0) return;
    // Left with labels only, an update goes into a neighbour where one
    // will do: neither list of the oldest names it any more.
    if (it != updates_.begin() && oneUpdateWillDo(*std::prev(it), *it)) {
        labelsOnto(*std::prev(it), *it);
        updates_.erase(it);
    } else if (std::next(it) != updates_.end() && oneUpdateWillDo(*it, *std::next(it))) {
        labelsUnder(*it, *std::next(it));
        updates_.erase(it);
    }
}

RXBatch RXUpdateQueue::take() {
    Waiting taken;
    RXBatch batch;
    {
        std::lock_guard<std::mutex> lock(mu_);
        taken.swap(updates_);
        chatter_.clear();
        kept_.clear();
        batch.Dropped = dropped_;
        texts_ = dropped_ = 0;
    }
    batch.Updates.assign(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    return batch;
}

}  // namespace qav
