/* names_asked.c: a stand-in resolver for the window tests. Preloaded into the
 * app (LD_PRELOAD), and so into the programs it starts, it appends every name
 * asked of getaddrinfo, one line each, to the file that PALOMERINE_NAMES_ASKED
 * names, and then asks the system's own getaddrinfo. A test reads the file to
 * see what left the machine in a look-up. Names are written as asked, cut at
 * a line break, which no host name holds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*getaddrinfo_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

static void note(const char* name) {
  const char* file = getenv("PALOMERINE_NAMES_ASKED");
  if (file == NULL || *file == '\0') return;
  const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  /* One write per line, so that the lines of several threads and processes
   * never interleave. */
  char line[1024];
  size_t length = name == NULL ? 0 : strcspn(name, "\n");
  if (length > sizeof line - 1) length = sizeof line - 1;
  if (length > 0) memcpy(line, name, length);
  line[length] = '\n';
  ssize_t written = write(fd, line, length + 1);
  (void)written;
  close(fd);
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
  static getaddrinfo_fn real = NULL;
  if (real == NULL) real = (getaddrinfo_fn)dlsym(RTLD_NEXT, "getaddrinfo");
  note(node);
  if (real == NULL) return EAI_FAIL;
  return real(node, service, hints, res);
}
