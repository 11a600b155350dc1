/* hostile_mpv.c: a stand-in for the mpv program that misbehaves on its JSON
 * IPC socket, for the external player's tests. It listens at the path of its
 * --input-ipc-server argument, takes the event connection and then the
 * request connection, answers the three set-up requests (events off, the
 * version, the client API version: the JSON text in HOSTILE_MPV_CLIENT_API
 * as the reply's data when it is set, else no data) and then does what
 * HOSTILE_MPV_MODE says:
 *   stuck        answers nothing more and ignores SIGTERM: only SIGKILL ends it
 *   endless      answers the next request with a line that never ends: its id,
 *                then data without end, as fast as the other side reads it
 *   flood:N      writes N changes of "volume" (0 to N-1) and an "end-file" on
 *                the event connection, then answers every request: success,
 *                but "property not found" for setting "marker"; "quit" ends it
 *   names:N      reports properties nobody observed: a change of "audio-params",
 *                then N changes of new names ("p1", "p2", ...) with 1 kB of data
 *                each; then one change of "volume" (50), and on as flood: an
 *                "end-file", then the answers
 *   storm:NAME:BYTES:COUNT  changes NAME as fast as the event connection takes
 *                it, COUNT times (or for COUNT seconds when it ends in "s"),
 *                answering requests meanwhile; change i carries the value i: a
 *                number, or for "track-list" an audio track titled i beside one
 *                whose title pads the line to about BYTES. Then one last change
 *                with the value N (the number of changes before it), and on as
 *                flood without the "end-file"
 * When HOSTILE_MPV_NOTES names a file, it appends "ready" once set up,
 * "flooded" once the flood (of either kind) is written and the other side has
 * read all of it, "stormed N" likewise after a storm's last change, and
 * "endless" once the endless line has passed the reader's line limit. When
 * HOSTILE_MPV_REQUESTS names a file, it appends each request line it reads,
 * before it answers. */
#include <errno.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

/* Appends `text` as a line to the file that `variable` names, if any. */
static void append_line(const char *variable, const char *text) {
  const char *file = getenv(variable);
  FILE *out;
  if (!file || !(out = fopen(file, "a"))) return;
  fprintf(out, "%s\n", text);
  fclose(out);
}

static void note(const char *text) { append_line("HOSTILE_MPV_NOTES", text); }

static void write_all(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent <= 0) exit(0);
    bytes += sent;
    size -= (size_t)sent;
  }
}

/* One line of `fd` into `line` (cut at its size); 0 at the end of the stream. */
static int read_line(int fd, char *line, size_t size) {
  size_t used = 0;
  char c;
  for (;;) {
    ssize_t got = recv(fd, &c, 1, 0);
    if (got <= 0) return 0;
    if (c == '\n') break;
    if (used + 1 < size) line[used++] = c;
  }
  line[used] = '\0';
  return 1;
}

static long request_id(const char *line) {
  const char *at = strstr(line, "\"request_id\":");
  return at ? atol(at + strlen("\"request_id\":")) : -1;
}

/* Reads one request and answers it; 0 when the stream ended or it was "quit". */
static int answer(int fd) {
  char line[65536], reply[256], version[64];
  if (!read_line(fd, line, sizeof line)) return 0;
  append_line("HOSTILE_MPV_REQUESTS", line);
  if (strstr(line, "\"quit\"")) return 0;
  const char *result = "\"error\":\"success\"";
  if (strstr(line, "\"mpv-version\"")) result = "\"error\":\"success\",\"data\":\"hostile\"";
  if (strstr(line, "\"get_version\"") && getenv("HOSTILE_MPV_CLIENT_API")) {
    snprintf(version, sizeof version, "\"error\":\"success\",\"data\":%s", getenv("HOSTILE_MPV_CLIENT_API"));
    result = version;
  }
  if (strstr(line, "\"set_property_string\",\"marker\"")) result = "\"error\":\"property not found\"";
  snprintf(reply, sizeof reply, "{\"request_id\":%ld,%s}\n", request_id(line), result);
  write_all(fd, reply, strlen(reply));
  return 1;
}

/* endless: reads one request and begins its answer, which never ends. Past
 * 9 MiB, beyond the reader's line limit, it notes "endless". Ends when the
 * other side goes, or on a signal. */
static void endless(int requests) {
  static char data[1 << 16];
  char line[65536], head[128];
  if (!read_line(requests, line, sizeof line)) exit(0);
  snprintf(head, sizeof head, "{\"request_id\":%ld,\"error\":\"success\",\"data\":\"", request_id(line));
  write_all(requests, head, strlen(head));
  memset(data, 'x', sizeof data);
  for (long sent = 0;; sent += (long)sizeof data) {
    if (sent == 9L << 20) note("endless");
    write_all(requests, data, sizeof data);
  }
}

/* Once the reader has taken every byte out of the socket. */
static void wait_drained(int events) {
  for (int unread = 1; ioctl(events, SIOCOUTQ, &unread) == 0 && unread > 0;) usleep(1000);
}

/* The end of a flood: an "end-file", and the note once the reader has taken
 * every byte out of the socket. */
static void flood_end(int events) {
  const char *line = "{\"event\":\"end-file\",\"reason\":\"eof\"}\n";
  write_all(events, line, strlen(line));
  wait_drained(events);
  note("flooded");
}

/* The change of the storm's property to `value`, in `line` (of `size` bytes). */
static void storm_line(char *line, size_t size, const char *name, size_t bytes, long value) {
  if (strcmp(name, "track-list") != 0) {
    snprintf(line, size, "{\"event\":\"property-change\",\"id\":0,\"name\":\"%s\",\"data\":%ld}\n", name, value);
    return;
  }
  int used = snprintf(line, size,
                      "{\"event\":\"property-change\",\"id\":0,\"name\":\"track-list\",\"data\":"
                      "[{\"id\":1,\"type\":\"audio\",\"title\":\"%ld\"},{\"id\":2,\"type\":\"audio\",\"title\":\"",
                      value);
  const char *tail = "\"}]}\n";
  size_t pad = bytes > (size_t)used + strlen(tail) ? bytes - (size_t)used - strlen(tail) : 0;
  if (pad > size - (size_t)used - strlen(tail) - 1) pad = size - (size_t)used - strlen(tail) - 1;
  memset(line + used, 'x', pad);
  strcpy(line + used + pad, tail);
}

static double seconds_now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* storm:NAME:BYTES:COUNT[s]. Writes without waiting on the event connection
 * while it has room, and answers each request as it comes; 0 once a request
 * was "quit" or the other side went. */
static int storm(int events, int requests, const char *spec) {
  char name[64], note_text[64];
  static char line[1 << 20];
  size_t bytes = 0;
  long count = 0, sent = 0;
  int consumed = 0;
  if (sscanf(spec, "%63[^:]:%zu:%ld%n", name, &bytes, &count, &consumed) != 3) return 0;
  const int timed = spec[consumed] == 's';
  const double end = seconds_now() + (double)count;
  size_t at = 0, length = 0;
  for (;;) {
    if (at == length) {
      if (timed ? seconds_now() >= end : sent >= count) break;
      storm_line(line, sizeof line, name, bytes, sent++);
      at = 0;
      length = strlen(line);
    }
    struct pollfd polled[2] = {{events, POLLOUT, 0}, {requests, POLLIN, 0}};
    if (poll(polled, 2, -1) < 0) continue;
    if (polled[1].revents) {
      if (!answer(requests)) return 0;
    }
    if (polled[0].revents & (POLLERR | POLLHUP)) return 0;
    if (polled[0].revents & POLLOUT) {
      ssize_t put = send(events, line + at, length - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return 0;
      if (put > 0) at += (size_t)put;
    }
  }
  storm_line(line, sizeof line, name, bytes, sent);
  write_all(events, line, strlen(line));
  wait_drained(events);
  snprintf(note_text, sizeof note_text, "stormed %ld", sent);
  note(note_text);
  return 1;
}

int main(int argc, char **argv) {
  const char *mode = getenv("HOSTILE_MPV_MODE");
  const char *path = NULL;
  struct sockaddr_un address;
  int listener, events, requests;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--input-ipc-server=", 19) == 0) path = argv[i] + 19;
  }
  if (!path || !mode || strlen(path) >= sizeof address.sun_path) return 2;
  if (strcmp(mode, "stuck") == 0) signal(SIGTERM, SIG_IGN);
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, path);
  listener = socket(AF_UNIX, SOCK_STREAM, 0);
  if (bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 4) != 0) return 3;
  events = accept(listener, NULL, NULL);
  requests = accept(listener, NULL, NULL);
  if (events < 0 || requests < 0) return 4;
  if (!answer(requests) || !answer(requests) || !answer(requests)) return 0;
  note("ready");
  if (strcmp(mode, "stuck") == 0) {
    for (;;) pause();
  }
  if (strcmp(mode, "endless") == 0) endless(requests);
  if (strncmp(mode, "names:", 6) == 0) {
    const long count = atol(mode + 6);
    char line[1280], data[1025];
    memset(data, 'x', 1024);
    data[1024] = '\0';
    snprintf(line, sizeof line,
             "{\"event\":\"property-change\",\"name\":\"audio-params\",\"data\":{\"format\":\"%s\"}}\n", data);
    write_all(events, line, strlen(line));
    for (long i = 1; i <= count; ++i) {
      snprintf(line, sizeof line, "{\"event\":\"property-change\",\"id\":%ld,\"name\":\"p%ld\",\"data\":\"%s\"}\n",
               i + 15, i, data);
      write_all(events, line, strlen(line));
    }
    strcpy(line, "{\"event\":\"property-change\",\"id\":7,\"name\":\"volume\",\"data\":50}\n");
    write_all(events, line, strlen(line));
    flood_end(events);
  }
  if (strncmp(mode, "flood:", 6) == 0) {
    const long count = atol(mode + 6);
    char line[128];
    for (long i = 0; i < count; ++i) {
      snprintf(line, sizeof line, "{\"event\":\"property-change\",\"id\":7,\"name\":\"volume\",\"data\":%ld}\n", i);
      write_all(events, line, strlen(line));
    }
    flood_end(events);
  }
  if (strncmp(mode, "storm:", 6) == 0 && !storm(events, requests, mode + 6)) return 0;
  while (answer(requests)) {
  }
  return 0;
}
