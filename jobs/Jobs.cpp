/*
 * Runs an owner's jobs on worker threads, one at a time, and frees dropped results on a separate
 * thread. A job goes from enqueue() to launch(), whose worker stores its outcome and posts a
 * notice to the owner's event loop; finished() then joins the worker, launches a queued job and
 * delivers or drops the outcome. The tracker's pointers belong to the owner's thread, while the
 * worker shares the cancelled flag and, until it is joined, m_outcome.
 */
#include "jobs/Jobs.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace zorvek {
namespace {

// The thread that frees what others drop, started on first use and ended,
// once it has freed everything, with the program.
class Releaser {
public:
    Releaser()
        : m_thread([this] {
              std::unique_lock lock(m_mutex);
              for (;;) {
                  m_wake.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
                  // Awake with nothing queued means the program is ending; tasks still queued at
                  // that point run first.
                  if (m_tasks.empty())
                      return;
                  std::function<void()> task = std::move(m_tasks.front());
                  m_tasks.pop_front();
                  // Unlocked while the task runs, so that add() never waits for a large value to
                  // be freed.
                  lock.unlock();
                  task();
                  task = nullptr; // what it held goes here too
                  lock.lock();
              }
          })
    {}

    ~Releaser()
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    Releaser(const Releaser &) = delete;
    Releaser &operator=(const Releaser &) = delete;

    void add(std::function<void()> task)
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_ending = false;
    std::thread m_thread; // last, once the rest is made
};

} // namespace

namespace detail {

void release(std::function<void()> task)
{
    static Releaser releaser;
    releaser.add(std::move(task));
}

} // namespace detail

void JobControl::progress(std::size_t done, std::size_t total) const
{
    if (m_post && !cancelled())
        m_post(done, total);
}

JobTracker::JobTracker() = default;

JobTracker::~JobTracker()
{
    cancel();
    if (m_worker.joinable())
        m_worker.join();
    if (m_outcome)
        releaseLater(std::move(m_outcome));
    if (m_running)
        releaseLater(std::move(m_running));
}

int JobTracker::enqueue(Body body, std::function<void(std::size_t, std::size_t)> progress)
{
    auto job = std::make_unique<Job>();
    job->id = ++m_currentId;
    job->body = std::move(body);
    job->progress = std::move(progress);
    if (m_running) {
        m_running->cancelled->store(true);
        // Takes the place of a job already queued: with 1 running, starting 2 and then 3 means 2
        // never runs.
        m_queued = std::move(job);
    } else {
        launch(std::move(job));
    }
    return m_currentId;
}

void JobTracker::launch(std::unique_ptr<Job> job)
{
    m_running = std::move(job);
    const int id = m_running->id;
    const JobControl control(m_running->cancelled, [this, id](std::size_t done, std::size_t total) {
        QMetaObject::invokeMethod(
            &m_context,
            [this, id, done, total] {
                // Checked again on the owner's thread, as the job may have ended or been cancelled
                // since the notice was posted.
                if (m_running && m_running->id == id && !m_running->cancelled->load() && m_running->progress)
                    m_running->progress(done, total);
            },
            Qt::QueuedConnection);
    });
    m_worker = std::thread([this, body = &m_running->body, control, id] {
        m_outcome = (*body)(control);
        QMetaObject::invokeMethod(
            &m_context, [this, id] { finished(id); }, Qt::QueuedConnection);
    });
}

void JobTracker::finished(int id)
{
    // wait() may have delivered it already.
    if (!m_running || m_running->id != id)
        return;
    // Joined before m_outcome is read and before the job is destroyed, since the worker runs the
    // body inside it.
    m_worker.join();
    std::function<void()> outcome = std::move(m_outcome);
    m_outcome = nullptr;
    const bool current = !m_running->cancelled->load();
    m_running.reset();
    // Launched before the outcome is delivered, so that a handler calling start() finds the
    // tracker's state settled.
    if (m_queued)
        launch(std::move(m_queued));
    if (!outcome)
        return;
    if (current)
        outcome();
    else
        releaseLater(std::move(outcome));
}

void JobTracker::cancel()
{
    if (m_running)
        m_running->cancelled->store(true);
    m_queued.reset();
}

void JobTracker::wait()
{
    // Each pass blocks in the join, and a queued job that finished() launches keeps the loop
    // going.
    while (m_running)
        finished(m_running->id);
}

} // namespace zorvek
