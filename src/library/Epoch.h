#pragma once

#include <QtGlobal>
#include <memory>

// Tells work of the current state from work of an earlier one. An owner keeps one Epoch and
// advances it whenever what it holds starts over (a reset, another project, a sign-out, a screen
// that went away); a run takes a stamp before it waits and, after each wait, goes on only while its
// stamp is still current, so a reply that belongs to the earlier state is dropped. Once the epoch
// itself is gone (its owner destroyed) no stamp of it is current, so the check also tells that the
// owner still lives. Used on one thread (the main thread).
class Epoch {
public:
    class Stamp {
    public:
        // A stamp of no epoch: never current.
        Stamp() = default;
        bool isCurrent() const
        {
            const std::shared_ptr<const quint64> counter = m_counter.lock();
            return counter && *counter == m_value;
        }

    private:
        friend class Epoch;
        Stamp(std::weak_ptr<const quint64> counter, quint64 value)
            : m_counter(std::move(counter))
            , m_value(value)
        {
        }
        std::weak_ptr<const quint64> m_counter;
        quint64 m_value = 0;
    };

    Epoch() = default;
    Epoch(const Epoch&) = delete;
    Epoch& operator=(const Epoch&) = delete;

    Stamp stamp() const { return Stamp(m_counter, *m_counter); }
    // Every stamp taken before is stale from now on.
    void advance() { ++*m_counter; }

private:
    std::shared_ptr<quint64> m_counter = std::make_shared<quint64>(0);
};
