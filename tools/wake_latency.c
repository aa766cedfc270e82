/* How late the machine wakes a real-time thread: the thread (SCHED_FIFO 1
 * where granted) waits on a condition variable until a deadline 22 ms away
 * (a DMX frame), as the console's thread does in a disk wait, again and
 * again for SECONDS, and says the worst lateness and how many wakes came
 * more than 5 and 20 ms late. On an idle core a wake should be well under a
 * millisecond late; what is left is the machine's (a virtual machine's host,
 * firmware), not the program's.
 *
 *   wake_latency [SECONDS]     (tools/measure-wake-latency.sh builds and runs it)
 */
#define _GNU_SOURCE
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double seconds_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t never;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&never, &attributes);
    const struct sched_param priority = {1};
    const int real_time = sched_setscheduler(0, SCHED_FIFO, &priority) == 0;
    const double length = argc > 1 ? atof(argv[1]) : 60.0;
    const double end = seconds_now() + length;
    double worst = 0;
    long waits = 0, over_5 = 0, over_20 = 0;
    while (seconds_now() < end) {
        struct timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += 22000000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_nsec -= 1000000000;
            ++until.tv_sec;
        }
        pthread_mutex_lock(&lock);
        while (pthread_cond_timedwait(&never, &lock, &until) == 0) {
        }
        pthread_mutex_unlock(&lock);
        const double late = seconds_now() - ((double)until.tv_sec + (double)until.tv_nsec / 1e9);
        if (late > worst) worst = late;
        over_5 += late > 0.005;
        over_20 += late > 0.020;
        ++waits;
    }
    printf("%s, %ld waits of 22 ms: the worst woke %.1f ms late, %ld more than 5 ms, %ld more than 20 ms\n",
           real_time ? "real-time" : "ordinary (real-time refused)", waits, worst * 1000, over_5, over_20);
    return 0;
}
