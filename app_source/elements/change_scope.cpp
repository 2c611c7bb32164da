#include "elements/change_scope.h"

#include "elements/image.h"

namespace {
// What closed change scopes took of ElementGeometryEpoch().
uint64_t g_epochTakenByScopes = 0;
}  // namespace

uint64_t ElementEpochOutsideScopes() { return ElementGeometryEpoch() - g_epochTakenByScopes; }

CElementChangeScope::CElementChangeScope(CImage* root) {
    if (g_changeScopeRoot != nullptr || root == nullptr)
        return;
    root_ = root;
    // Reading the count takes in a move made before the scope.
    before_ = ElementGeometryEpoch();
    movesBefore_ = g_elementGeometryChanges;
    g_changeScopeRoot = root;
    g_scopeChangesInSubtree = 0;
    g_changeScopeSpoiled = false;
}

CElementChangeScope::~CElementChangeScope() {
    if (root_ == nullptr)
        return;
    g_changeScopeRoot = nullptr;
    const uint64_t moved = ElementGeometryEpoch() - before_;
    // The moves were all made under the root (or the scope is spoiled); every other part of the count
    // must be a change counted under the root.
    const uint64_t moves = g_elementGeometryChanges - movesBefore_;
    if (moved == 0 || g_changeScopeSpoiled || moved != moves + g_scopeChangesInSubtree)
        return;
    g_epochTakenByScopes += moved;
    // Every element whose subtree holds root: the chain of single holders up from root. A holder
    // that is held twice ends the chain, and the changes then count for everybody after all.
    CObject* at = root_;
    for (int32_t depth = 0; at != nullptr && depth < 256; ++depth) {
        if (CImage* e = AsImage(at))
            e->NoteSubtreeChanged();
        const int32_t referrers = at->ReferrerCount(), containers = at->ContainerCount();
        if (referrers + containers == 0)
            return;
        if (referrers + containers != 1)
            break;
        at = referrers == 1 ? at->ReferrerAt(0) : at->ContainerAt(0);
    }
    g_epochTakenByScopes -= moved;
}
