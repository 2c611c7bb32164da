// Change scopes: work confined to one element's subtree (a button showing another of its state sets)
// is told apart from changes elsewhere, so that what an element keeps of its own subtree (a button's
// hot area) stays current across changes made in other elements' subtrees.
#pragma once

#include <cstdint>

class CImage;

// The element geometry count (ElementGeometryEpoch) less the part that closed change scopes took
// on: it moves with every change no scope could confine to one subtree. What an element derives
// from its own subtree alone is current while this count and the element's subtreeStamp both stay.
uint64_t ElementEpochOutsideScopes();

// Opened around work on root's subtree. On closing, when every change made meanwhile was a counted
// change or a move of an object held, one holder at each step, under root (and nothing else moved
// the element geometry count), the changes are charged to root's subtree: the subtree stamps of root and of the
// elements above it move on, and ElementEpochOutsideScopes() stays. Otherwise the changes count
// for everybody. A scope opened inside another does nothing of its own.
class CElementChangeScope {
public:
    explicit CElementChangeScope(CImage* root);
    ~CElementChangeScope();
    CElementChangeScope(const CElementChangeScope&) = delete;
    CElementChangeScope& operator=(const CElementChangeScope&) = delete;

private:
    CImage* root_ = nullptr;
    uint64_t before_ = 0;
    uint64_t movesBefore_ = 0;
};
