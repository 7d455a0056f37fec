/* Preloaded into Wine's processes (LD_PRELOAD) by the end-to-end tests and
 * scripts/run-tessel.sh: Wine answers GetDiskFreeSpaceEx from fstatfs() of
 * the folder behind a drive letter, which for an emulated drive's letter
 * (DIR/lunN/view) would be the host disk's figures. For a folder inside a
 * "lunN/view" whose unit folder holds "volume.info" (written by the
 * emulator whenever the folder and the zone are in step: total bytes, free
 * bytes, cluster bytes), the figures are the zone's instead. Every other
 * call is the system's own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/statfs.h>
#include <unistd.h>

/* The unit folder ("DIR/lunN") of a path inside "DIR/lunN/view", or 0. */
static int UnitFolderOf(int fd, char* unit, size_t size) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = 0;
  for (char* p = strstr(path, "/lun"); p; p = strstr(p + 1, "/lun")) {
    if (p[4] < '0' || p[4] > '9' || strncmp(p + 5, "/view", 5) != 0) continue;
    if (p[10] != 0 && p[10] != '/') continue;
    size_t len = (size_t)(p + 5 - path);
    if (len + 1 > size) return 0;
    memcpy(unit, path, len);
    unit[len] = 0;
    return 1;
  }
  return 0;
}

static void ZoneFigures(int fd, struct statfs* b) {
  char unit[4096], info[4200];
  if (!UnitFolderOf(fd, unit, sizeof unit)) return;
  snprintf(info, sizeof info, "%s/volume.info", unit);
  FILE* f = fopen(info, "r");
  if (!f) return;
  unsigned long long total = 0, free = 0, cluster = 0;
  int got = fscanf(f, "%llu %llu %llu", &total, &free, &cluster);
  fclose(f);
  if (got != 3 || !cluster) return;
  b->f_bsize = (long)cluster;
  b->f_frsize = (long)cluster;
  b->f_blocks = total / cluster;
  b->f_bfree = free / cluster;
  b->f_bavail = free / cluster;
}

int fstatfs(int fd, struct statfs* b) {
  static int (*real)(int, struct statfs*);
  if (!real) real = (int (*)(int, struct statfs*))dlsym(RTLD_NEXT, "fstatfs");
  int r = real(fd, b);
  if (r == 0) ZoneFigures(fd, b);
  return r;
}

int fstatfs64(int fd, struct statfs64* b) {
  static int (*real)(int, struct statfs64*);
  if (!real) real = (int (*)(int, struct statfs64*))dlsym(RTLD_NEXT, "fstatfs64");
  int r = real(fd, b);
  if (r == 0) ZoneFigures(fd, (struct statfs*)b);
  return r;
}
