// Faults in fresh anonymous memory and tells how long it took: MB megabytes, with
// MADV_HUGEPAGE (HUGE 1), MADV_NOHUGEPAGE (0) or neither (2), on THREADS threads, each
// touching its stripe one byte a page (MODE 0) or with MADV_POPULATE_WRITE (MODE 1).
//   cc -O2 -pthread bench/fresh_pages.c -o /tmp/fresh_pages
//   /tmp/fresh_pages MB HUGE THREADS MODE          (after `sleep 3` for the cold state)
#define _GNU_SOURCE
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

static char* g_base;
static size_t g_total;
static int g_threads;
static int g_mode;

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void* Work(void* arg) {
    const size_t per = g_total / (size_t)g_threads;
    char* p = g_base + per * (size_t)(intptr_t)arg;
    if (g_mode == 0) {
        for (size_t i = 0; i < per; i += 4096) {
            p[i] = 1;
        }
    } else {
        madvise(p, per, MADV_POPULATE_WRITE);
    }
    return NULL;
}

static double Seconds(struct timeval t) {
    return (double)t.tv_sec + (double)t.tv_usec * 1e-6;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s MB HUGE THREADS MODE\n", argv[0]);
        return 2;
    }
    const size_t mb = (size_t)atoi(argv[1]);
    const int huge = atoi(argv[2]);
    g_threads = atoi(argv[3]);
    g_mode = atoi(argv[4]);
    if (g_threads < 1 || g_threads > 64) {
        return 2;
    }
    g_total = mb << 20;
    const size_t hugePage = (size_t)2 << 20;
    char* map = mmap(NULL, g_total + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
    if (map == MAP_FAILED) {
        return 1;
    }
    g_base = (char*)(((uintptr_t)map + hugePage - 1) & ~(uintptr_t)(hugePage - 1));
    if (huge == 1) {
        madvise(g_base, g_total, MADV_HUGEPAGE);
    } else if (huge == 0) {
        madvise(g_base, g_total, MADV_NOHUGEPAGE);
    }
    struct rusage r0;
    struct rusage r1;
    getrusage(RUSAGE_SELF, &r0);
    const double t0 = Now();
    pthread_t threads[64];
    for (intptr_t k = 0; k < g_threads; ++k) {
        pthread_create(&threads[k], NULL, Work, (void*)k);
    }
    for (int k = 0; k < g_threads; ++k) {
        pthread_join(threads[k], NULL);
    }
    const double t1 = Now();
    getrusage(RUSAGE_SELF, &r1);
    printf("mb=%zu huge=%d threads=%d mode=%d wall=%.3f sys=%.3f faults=%ld\n", mb, huge,
           g_threads, g_mode, t1 - t0, Seconds(r1.ru_stime) - Seconds(r0.ru_stime),
           r1.ru_minflt - r0.ru_minflt);
    return 0;
}
