/* ALSA playback plugin that discards audio at the pace of a real device:
 * a timerfd wakes the writer once per period and the hardware pointer moves
 * one period per tick. With "xrun true" a period that finds too little data
 * is reported as an under-run; otherwise the device plays silence and waits. */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

/* One per open device. The library's io struct is embedded, and its private_data points back to
   this struct, so both live and die together. */
typedef struct {
    snd_pcm_ioplug_t io;
    int timer_fd;
    int xrun;
    snd_pcm_uframes_t hw;  /* position inside the buffer */
    uint64_t periods_done; /* periods accounted since start */
    struct timespec start;
} paced_t;

/* Counts whole periods since paced_start from the clock, not from timer ticks, so late or merged
   wakeups lose no time. At 48000 Hz with 480-frame periods, 35 ms gives 1680 frames and so 3
   periods. */
static uint64_t elapsed_periods(const paced_t *p)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* The nanosecond difference may be negative and still sums correctly: from 1.9 s to 3.1 s is
       2000000000 - 800000000 = 1200000000. */
    int64_t ns = (int64_t)(now.tv_sec - p->start.tv_sec) * 1000000000LL +
                 (now.tv_nsec - p->start.tv_nsec);
    if (ns <= 0 || p->io.rate == 0 || p->io.period_size == 0)
        return 0;
    /* periods = ns * rate / (1e9 * period_size), in 128-bit to stay exact */
    unsigned __int128 frames = (unsigned __int128)ns * p->io.rate / 1000000000ULL;
    return (uint64_t)(frames / p->io.period_size);
}

/* Starts or stops the periodic wakeup. The zeroed itimerspec disarms the timer, which is what off,
   or a rate of 0, leaves in place. */
static void arm_timer(paced_t *p, int on)
{
    struct itimerspec its;
    memset(&its, 0, sizeof its);
    if (on && p->io.rate > 0) {
        /* 480 frames at 48000 Hz give 10000000 ns. The division rounds down, but the rounding does
           not build up in the position, which elapsed_periods works out from the clock. */
        uint64_t ns = (uint64_t)p->io.period_size * 1000000000ULL / p->io.rate;
        /* A zero it_value would disarm the timer instead of making it fast. */
        if (ns == 0)
            ns = 1;
        its.it_interval.tv_sec = (time_t)(ns / 1000000000ULL);
        its.it_interval.tv_nsec = (long)(ns % 1000000000ULL);
        its.it_value = its.it_interval;
    }
    timerfd_settime(p->timer_fd, 0, &its, NULL);
}

static int paced_start(snd_pcm_ioplug_t *io)
{
    paced_t *p = io->private_data;
    clock_gettime(CLOCK_MONOTONIC, &p->start);
    p->periods_done = 0;
    arm_timer(p, 1);
    return 0;
}

static int paced_stop(snd_pcm_ioplug_t *io)
{
    paced_t *p = io->private_data;
    arm_timer(p, 0);
    return 0;
}

/* Moves the position by the periods that have fallen due since the last call, limited to what the
   writer has queued. Outside RUNNING and DRAINING it stays where it was. */
static snd_pcm_sframes_t paced_pointer(snd_pcm_ioplug_t *io)
{
    paced_t *p = io->private_data;
    if (io->state != SND_PCM_STATE_RUNNING && io->state != SND_PCM_STATE_DRAINING)
        return (snd_pcm_sframes_t)p->hw;
    uint64_t due = elapsed_periods(p);
    if (due > p->periods_done) {
        uint64_t want = (due - p->periods_done) * io->period_size;
        snd_pcm_uframes_t queued = snd_pcm_ioplug_hw_avail(io, io->hw_ptr, io->appl_ptr);
        /* Example: 3 periods of 480 due, 1 accounted and 480 frames queued make want 960, which is
           an under-run if xrun is set. While draining, running out of data is the expected end, so
           it is not reported. */
        if (want > queued && p->xrun && io->state == SND_PCM_STATE_RUNNING) {
            arm_timer(p, 0);
            snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
            return -EPIPE;
        }
        snd_pcm_uframes_t step = want > queued ? queued : (snd_pcm_uframes_t)want;
        p->hw = (p->hw + step) % io->buffer_size;
        /* All due periods count as done even when step was cut short, so the missing frames pass
           as silence and are not taken from later data. */
        p->periods_done = due;
    }
    return (snd_pcm_sframes_t)p->hw;
}

static snd_pcm_sframes_t paced_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                        snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    (void)io; (void)areas; (void)offset;
    /* Accepts every frame without reading it. The pace comes from paced_pointer, which frees
       buffer space only as time passes. */
    return (snd_pcm_sframes_t)size;
}

static int paced_prepare(snd_pcm_ioplug_t *io)
{
    paced_t *p = io->private_data;
    arm_timer(p, 0);
    p->hw = 0;
    p->periods_done = 0;
    return 0;
}

static int paced_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int nfds,
                              unsigned short *revents)
{
    paced_t *p = io->private_data;
    *revents = 0;
    if (nfds >= 1 && (pfd[0].revents & POLLIN)) {
        uint64_t ticks;
        /* Reads until the timer has nothing left, or poll would keep returning at once. This
           relies on TFD_NONBLOCK: the last read fails instead of blocking. */
        while (read(p->timer_fd, &ticks, sizeof ticks) == (ssize_t)sizeof ticks) {
        }
        *revents = io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN;
    }
    return 0;
}

static int paced_close(snd_pcm_ioplug_t *io)
{
    paced_t *p = io->private_data;
    /* Also ends the timer. io lies inside p, so it must not be touched after the free. */
    close(p->timer_fd);
    free(p);
    return 0;
}

static const snd_pcm_ioplug_callback_t paced_callback = {
    .start = paced_start,
    .stop = paced_stop,
    .pointer = paced_pointer,
    .transfer = paced_transfer,
    .close = paced_close,
    .prepare = paced_prepare,
    .poll_revents = paced_poll_revents,
};

static int set_constraints(snd_pcm_ioplug_t *io)
{
    static const unsigned int access_list[] = {
        SND_PCM_ACCESS_MMAP_INTERLEAVED, SND_PCM_ACCESS_MMAP_NONINTERLEAVED,
        SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_RW_NONINTERLEAVED};
    static const unsigned int format_list[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE,
                                               SND_PCM_FORMAT_FLOAT_LE};
    int err;
    /* The counts 4 and 3 must match the lists above. The first call that fails ends the chain and
       leaves its error in err. The smallest buffer, 128 bytes, holds just the two 64-byte periods
       required as a minimum. */
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 4, access_list)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 3, format_list)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 8)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 1 << 23)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0)
        return err;
    return 0;
}

SND_PCM_PLUGIN_DEFINE_FUNC(zvpaced)
{
    (void)root;
    int xrun = 0;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        if (strcmp(id, "xrun") == 0) {
            /* Negative when the value is not a boolean, which fails the open. */
            int v = snd_config_get_bool(n);
            if (v < 0)
                return -EINVAL;
            xrun = v;
            continue;
        }
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK)
        return -ENOTSUP;

    paced_t *p = calloc(1, sizeof *p);
    if (!p)
        return -ENOMEM;
    p->xrun = xrun;
    p->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (p->timer_fd < 0) {
        int err = -errno;
        free(p);
        return err;
    }
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "Paced null playback";
    p->io.callback = &paced_callback;
    p->io.private_data = p;
    p->io.poll_fd = p->timer_fd;
    /* A timerfd signals expiry as readable, so the poll waits for POLLIN; paced_poll_revents turns
       that into the POLLOUT a playback writer expects. */
    p->io.poll_events = POLLIN;
    p->io.mmap_rw = 0;

    int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (err < 0) {
        /* No PCM exists yet to run paced_close, so the descriptor and the struct are released by
           hand. */
        close(p->timer_fd);
        free(p);
        return err;
    }
    if ((err = set_constraints(&p->io)) < 0) {
        /* From here the PCM owns p: deleting it runs paced_close, and a further close or free
           would be a double release. */
        snd_pcm_ioplug_delete(&p->io);
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(zvpaced);
