#pragma once

#include "library/Cancellation.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>
#include <qcoro/qcorotask.h>

class RequestTurn;

// The runs of one editing session that plan a cut (an addition's first cut, a revision), one at a
// time in the order they were made. The planning service keeps one context per project, the last
// list of described clips it was sent, and plans a wish against it; so a run asks for its plan
// only once every run made before it has made its cut (planned, fitted, joined) or ended, and a
// wish then reads the cut that run left. A run takes its place in line when it is made and waits
// for its turn before it plans; what comes before (an addition's sampling and descriptions) runs
// beside the others. Used on the main thread.
class PlanQueue : public QObject {
    Q_OBJECT
public:
    // A run's place in line: it leaves the line when it goes, whether its run planned, failed or
    // was called off, and the next run's turn comes.
    class Place {
    public:
        Place() = default;
        ~Place() { leave(); }
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        quint64 id() const { return m_id; }

    private:
        friend class PlanQueue;
        Place(PlanQueue* queue, quint64 id)
            : m_queue(queue)
            , m_id(id)
        {
        }
        void leave();

        QPointer<PlanQueue> m_queue;
        quint64 m_id = 0;
    };

    explicit PlanQueue(QObject* parent = nullptr);
    // Every run still waiting is told its turn will not come.
    ~PlanQueue() override;

    // A place at the end of the line.
    [[nodiscard]] Place take();
    // Ends with true once every place taken before `id`'s has left the line, at once when none is
    // left. Ends with false, the turn not come, when `cancellation` is set before or while it
    // waits, when the line was cleared since the place was taken, or when the queue goes.
    QCoro::Task<bool> turn(quint64 id, Cancellation cancellation);
    // Empties the line: the places taken so far count no more (a reset called their runs off), and
    // the runs waiting are told their turn will not come.
    void clear();

private:
    void leave(quint64 id);
    // Tells the first place its turn came, should it be waiting.
    void grant();
    void refuse(const RequestTurn* turn);

    std::deque<quint64> m_line;
    // The places waiting in turn(), by id.
    QHash<quint64, std::shared_ptr<RequestTurn>> m_waiting;
    quint64 m_nextId = 1;
};
