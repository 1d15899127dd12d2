#pragma once

#include "library/Cancellation.h"

#include <utility>

// Tells work of the current state from work of an earlier one. An owner keeps one Epoch and
// advances it whenever what it holds starts over (a reset, another project, a sign-out, a screen
// that went away); a run takes a stamp before it waits and, after each wait, goes on only while its
// stamp is still current, so a reply that belongs to the earlier state is dropped. Once the epoch
// itself is gone (its owner destroyed) no stamp of it is current, so the check also tells that the
// owner still lives.
//
// A stamp goes stale through its cancellation, which work on other threads (the media workers'
// jobs) can check too: handing it down calls that work off when the epoch advances. The owner
// advances the epoch on its own thread; stamps may be checked anywhere.
class Epoch {
public:
    class Stamp {
    public:
        // A stamp of no epoch: never current.
        Stamp() { m_cancellation.cancel(); }
        bool isCurrent() const { return !m_cancellation.isCancelled(); }
        // Cancelled once the stamp is stale: for work that runs on when its caller stops waiting.
        const Cancellation& cancellation() const { return m_cancellation; }

    private:
        friend class Epoch;
        explicit Stamp(Cancellation cancellation)
            : m_cancellation(std::move(cancellation))
        {
        }
        Cancellation m_cancellation;
    };

    Epoch() = default;
    ~Epoch() { m_current.cancel(); }
    Epoch(const Epoch&) = delete;
    Epoch& operator=(const Epoch&) = delete;

    Stamp stamp() const { return Stamp(m_current); }
    // Every stamp taken before is stale from now on.
    void advance()
    {
        m_current.cancel();
        m_current = Cancellation();
    }

private:
    Cancellation m_current;
};
