/*
 * Checks how a BackgroundJob splits its work between two threads and what becomes of a result when
 * the job is destroyed early. The work function runs on a thread of its own, and its return value
 * reaches the second function on the creating thread, once events are handled there. Destroying
 * the job cancels the work, waits for it to end and drops a result not yet delivered.
 */
#include "common/tasks/background_job.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <thread>

#include "common/net/http_get.h"
#include "tests/support/silent_host.h"

namespace {

TEST(BackgroundJob, WorkRunsOffThisThreadAndTheResultArrivesThroughTheEventLoop) {
    const std::thread::id here = std::this_thread::get_id();
    std::thread::id worked_on;
    std::thread::id delivered_on;
    int result = 0;
    BackgroundJob job(nullptr, std::function<int(CancelFlag&)>([&](CancelFlag&) {
                          worked_on = std::this_thread::get_id();
                          return 42;
                      }),
                      std::function<void(int)>([&](int value) {
                          delivered_on = std::this_thread::get_id();
                          result = value;
                      }));
    EXPECT_FALSE(job.finished());  // never inside the constructor, whatever the thread did
    // Waiting this way handles events, without which the result would never be delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.finished(); }, 60000));
    EXPECT_EQ(result, 42);
    EXPECT_NE(worked_on, here);
    EXPECT_EQ(delivered_on, here);
}

TEST(BackgroundJob, GoingCancelsAFetchThatWouldWaitAndDropsItsResult) {
    SilentHost host;
    HttpOptions patient;  // limits beyond the CTest timeout: only the cancel can end it
    patient.connect_timeout = std::chrono::minutes(10);
    patient.total_timeout = std::chrono::minutes(10);
    // Declared outside the block because both lambdas write to these by reference while the job is
    // being destroyed.
    bool delivered = false;
    std::string error;
    {
        BackgroundJob job(nullptr, std::function<std::string(CancelFlag&)>([&](CancelFlag& cancel) {
                              error = http_get(host.url(), patient, &cancel).error;
                              return error;
                          }),
                          std::function<void(std::string)>([&](std::string) { delivered = true; }));
        host.accept_one();
    }
    // Written on the worker thread and read here without a lock, which holds only because the
    // destructor returns after the work has ended.
    EXPECT_EQ(error, "cancelled");
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

TEST(BackgroundJob, AResultStillQueuedWhenTheJobGoesIsDropped) {
    bool delivered = false;
    bool worked = false;
    {
        BackgroundJob job(nullptr, std::function<int(CancelFlag&)>([&](CancelFlag&) {
                              worked = true;
                              return 1;
                          }),
                          std::function<void(int)>([&](int) { delivered = true; }));
    }  // no event handled in between: the thread ended, its result is queued
    EXPECT_TRUE(worked);
    // Gives a result that was wrongly left queued its chance to arrive; without this the next
    // check would pass regardless.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

}  // namespace
