/* fake_mpv.c: a stand-in libmpv for the player's tests. It exports the
 * client entry points (each can be left out with -DOMIT_<name>, to make a
 * library that lacks it), answers from a small configurable state and writes
 * every call that matters to a journal the test installs, including its own
 * unloading, so a test can see what was called and in which order.
 * -DFAKE_NO_INSTANCE makes a library whose mpv_create always fails.
 * The render entry points and the microsecond clock are there too;
 * -DFAKE_TIME_NS adds the nanosecond clock of newer libmpv. */
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef void (*fake_journal_fn)(const char *entry);

#define FAKE_MAX_PROPERTIES 32
#define FAKE_MAX_EVENTS 64

struct fake_property {
  char name[64];
  mpv_format format;
  char text[256];
  double number;
};

static pthread_mutex_t fake_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t fake_woken = PTHREAD_COND_INITIALIZER;
static fake_journal_fn fake_journal;
static int fake_wake_pending;
static int fake_create_fails;
static int fake_initialize_status;
static int fake_command_status;
static int fake_log_status;
static int fake_observe_status;
static int fake_null_errors;
static unsigned long fake_client_api;
static char fake_refused_property[64];
static struct fake_property fake_properties[FAKE_MAX_PROPERTIES];
static int fake_property_count;

/* Events queued by the test, handed out by mpv_wait_event in order. Each owns
 * the storage its data points into. */
struct fake_event {
  mpv_event event;
  mpv_event_end_file end_file;
  mpv_event_log_message log;
  mpv_event_property property;
  char texts[3][256];
  char *string_value;
  int flag_value;
  double double_value;
};
static struct fake_event fake_events[FAKE_MAX_EVENTS];
static int fake_event_head;
static int fake_event_count;
static struct fake_event fake_current_event;

static void note(const char *entry) {
  fake_journal_fn journal;
  pthread_mutex_lock(&fake_lock);
  journal = fake_journal;
  pthread_mutex_unlock(&fake_lock);
  if (journal) journal(entry);
}

static void note2(const char *what, const char *a, const char *sep, const char *b) {
  char entry[512];
  snprintf(entry, sizeof entry, "%s %s%s%s", what, a ? a : "", sep, b ? b : "");
  note(entry);
}

static void fake_render_reset(void);

/* Control, for the tests. */
void fake_mpv_reset(fake_journal_fn journal) {
  pthread_mutex_lock(&fake_lock);
  fake_journal = journal;
  fake_wake_pending = 0;
  fake_create_fails = 0;
  fake_initialize_status = 0;
  fake_command_status = 0;
  fake_log_status = 0;
  fake_observe_status = 0;
  fake_null_errors = 0;
  fake_client_api = 0;
  fake_refused_property[0] = '\0';
  fake_property_count = 0;
  fake_event_head = 0;
  fake_event_count = 0;
  pthread_mutex_unlock(&fake_lock);
  fake_render_reset();
}
void fake_mpv_set_create_fails(int fails) { fake_create_fails = fails; }
void fake_mpv_set_initialize_status(int status) { fake_initialize_status = status; }
void fake_mpv_set_command_status(int status) { fake_command_status = status; }
void fake_mpv_set_log_status(int status) { fake_log_status = status; }
void fake_mpv_set_observe_status(int status) { fake_observe_status = status; }
void fake_mpv_set_null_errors(int null_errors) { fake_null_errors = null_errors; }
void fake_mpv_set_client_api(unsigned long version) { fake_client_api = version; }
/* Setting this property fails as an unknown option would. */
void fake_mpv_set_refused_property(const char *name) {
  snprintf(fake_refused_property, sizeof fake_refused_property, "%s", name);
}

static void add_property(const char *name, mpv_format format, const char *text, double number) {
  struct fake_property *p = NULL;
  for (int i = 0; i < fake_property_count; ++i) {
    if (strcmp(fake_properties[i].name, name) == 0) p = &fake_properties[i];
  }
  if (!p && fake_property_count == FAKE_MAX_PROPERTIES) return;
  if (!p) p = &fake_properties[fake_property_count++];
  snprintf(p->name, sizeof p->name, "%s", name);
  p->format = format;
  snprintf(p->text, sizeof p->text, "%s", text ? text : "");
  p->number = number;
}
void fake_mpv_set_string_property(const char *name, const char *text) { add_property(name, MPV_FORMAT_STRING, text, 0); }
void fake_mpv_set_double_property(const char *name, double number) { add_property(name, MPV_FORMAT_DOUBLE, NULL, number); }
void fake_mpv_set_flag_property(const char *name, int flag) { add_property(name, MPV_FORMAT_FLAG, NULL, flag); }
/* Makes a property unreadable again. */
void fake_mpv_clear_property(const char *name) {
  for (int i = 0; i < fake_property_count; ++i) {
    if (strcmp(fake_properties[i].name, name) != 0) continue;
    fake_properties[i] = fake_properties[--fake_property_count];
    return;
  }
}

/* Queues an event and wakes a waiting mpv_wait_event. */
static struct fake_event *queue_event(int event_id) {
  struct fake_event *e;
  pthread_mutex_lock(&fake_lock);
  if (fake_event_count == FAKE_MAX_EVENTS) {
    pthread_mutex_unlock(&fake_lock);
    return NULL;
  }
  e = &fake_events[(fake_event_head + fake_event_count) % FAKE_MAX_EVENTS];
  memset(e, 0, sizeof *e);
  e->event.event_id = (mpv_event_id)event_id;
  return e;
}
static void queued(void) {
  ++fake_event_count;
  pthread_cond_broadcast(&fake_woken);
  pthread_mutex_unlock(&fake_lock);
}
void fake_mpv_push_event(int event_id) {
  if (queue_event(event_id)) queued();
}
void fake_mpv_push_end_file(int reason, int error) {
  struct fake_event *e = queue_event(MPV_EVENT_END_FILE);
  if (!e) return;
  e->end_file.reason = (mpv_end_file_reason)reason;
  e->end_file.error = error;
  queued();
}
void fake_mpv_push_log(const char *prefix, const char *level, const char *text) {
  struct fake_event *e = queue_event(MPV_EVENT_LOG_MESSAGE);
  if (!e) return;
  snprintf(e->texts[0], sizeof e->texts[0], "%s", prefix);
  snprintf(e->texts[1], sizeof e->texts[1], "%s", level);
  snprintf(e->texts[2], sizeof e->texts[2], "%s", text);
  queued();
}
/* A property change of `format` (MPV_FORMAT_NONE for no data). */
void fake_mpv_push_property(const char *name, uint64_t reply, int format, const char *text, double number) {
  struct fake_event *e = queue_event(MPV_EVENT_PROPERTY_CHANGE);
  if (!e) return;
  e->event.reply_userdata = reply;
  snprintf(e->texts[0], sizeof e->texts[0], "%s", name);
  e->property.format = (mpv_format)format;
  e->string_value = text ? strdup(text) : NULL;
  e->flag_value = (int)number;
  e->double_value = number;
  queued();
}
/* Takes the next queued event into the storage mpv_wait_event hands out;
 * fake_lock is held. */
__attribute__((unused)) static mpv_event *take_event(void) {
  struct fake_event *c = &fake_current_event;
  free(c->string_value);
  *c = fake_events[fake_event_head];
  fake_event_head = (fake_event_head + 1) % FAKE_MAX_EVENTS;
  --fake_event_count;
  switch (c->event.event_id) {
    case MPV_EVENT_END_FILE: c->event.data = &c->end_file; break;
    case MPV_EVENT_LOG_MESSAGE:
      c->log.prefix = c->texts[0];
      c->log.level = c->texts[1];
      c->log.text = c->texts[2];
      c->event.data = &c->log;
      break;
    case MPV_EVENT_PROPERTY_CHANGE:
      c->property.name = c->texts[0];
      if (c->property.format == MPV_FORMAT_STRING) c->property.data = &c->string_value;
      if (c->property.format == MPV_FORMAT_FLAG) c->property.data = &c->flag_value;
      if (c->property.format == MPV_FORMAT_DOUBLE) c->property.data = &c->double_value;
      c->event.data = &c->property;
      break;
    default: break;
  }
  return &c->event;
}

__attribute__((destructor)) static void fake_unloaded(void) { note("unload"); }

/* 0, as a libmpv that does not say, unless a test sets a version. */
unsigned long mpv_client_api_version(void) { return fake_client_api; }

#ifndef OMIT_mpv_create
mpv_handle *mpv_create(void) {
  static int fake_handle_storage;
  note("create");
#ifdef FAKE_NO_INSTANCE
  fake_create_fails = 1;
#endif
  return fake_create_fails ? NULL : (mpv_handle *)&fake_handle_storage;
}
#endif

#ifndef OMIT_mpv_initialize
int mpv_initialize(mpv_handle *ctx) {
  (void)ctx;
  note("initialize");
  return fake_initialize_status;
}
#endif

#ifndef OMIT_mpv_terminate_destroy
void mpv_terminate_destroy(mpv_handle *ctx) {
  (void)ctx;
  note("terminate_destroy");
}
#endif

#ifndef OMIT_mpv_set_option_string
int mpv_set_option_string(mpv_handle *ctx, const char *name, const char *data) {
  (void)ctx;
  note2("option", name, "=", data);
  return strcmp(name, "no-such-option") == 0 ? MPV_ERROR_OPTION_NOT_FOUND : 0;
}
#endif

#ifndef OMIT_mpv_command
int mpv_command(mpv_handle *ctx, const char **args) {
  char entry[512] = "command";
  (void)ctx;
  for (; *args; ++args) {
    strncat(entry, " ", sizeof entry - strlen(entry) - 1);
    strncat(entry, *args, sizeof entry - strlen(entry) - 1);
  }
  note(entry);
  return fake_command_status;
}
#endif

#ifndef OMIT_mpv_command_node
/* Journals "command_node" and then each string argument, as key=value for a
 * map of named arguments, as the text alone for a positional array. */
int mpv_command_node(mpv_handle *ctx, mpv_node *args, mpv_node *result) {
  char entry[512] = "command_node";
  (void)ctx;
  if (args->format == MPV_FORMAT_NODE_MAP || args->format == MPV_FORMAT_NODE_ARRAY) {
    const mpv_node_list *list = args->u.list;
    for (int i = 0; i < list->num; ++i) {
      strncat(entry, " ", sizeof entry - strlen(entry) - 1);
      if (args->format == MPV_FORMAT_NODE_MAP) {
        strncat(entry, list->keys[i], sizeof entry - strlen(entry) - 1);
        strncat(entry, "=", sizeof entry - strlen(entry) - 1);
      }
      if (list->values[i].format == MPV_FORMAT_STRING) {
        strncat(entry, list->values[i].u.string, sizeof entry - strlen(entry) - 1);
      }
    }
  }
  note(entry);
  /* As libmpv does, a result is made whenever the caller gives a node. */
  if (result) {
    result->format = MPV_FORMAT_STRING;
    result->u.string = strdup("result");
  }
  return fake_command_status;
}
#endif

#ifndef OMIT_mpv_free_node_contents
void mpv_free_node_contents(mpv_node *node) {
  if (node->format == MPV_FORMAT_STRING) {
    note2("free_node_contents", node->u.string, "", "");
    free(node->u.string);
  } else {
    note("free_node_contents none");
  }
  node->format = MPV_FORMAT_NONE;
}
#endif

#ifndef OMIT_mpv_set_property_string
int mpv_set_property_string(mpv_handle *ctx, const char *name, const char *data) {
  (void)ctx;
  note2("set", name, "=", data);
  if (strncmp(name, "no-such", 7) == 0 || strcmp(name, fake_refused_property) == 0) return MPV_ERROR_PROPERTY_NOT_FOUND;
  return 0;
}
#endif

#ifndef OMIT_mpv_set_property_async
int mpv_set_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format, void *data) {
  (void)ctx, (void)reply_userdata, (void)format, (void)data;
  note2("set_async", name, "", "");
  return 0;
}
#endif

#ifndef OMIT_mpv_get_property
int mpv_get_property(mpv_handle *ctx, const char *name, mpv_format format, void *data) {
  (void)ctx;
  for (int i = 0; i < fake_property_count; ++i) {
    const struct fake_property *p = &fake_properties[i];
    if (strcmp(p->name, name) != 0) continue;
    if (p->format != format) return MPV_ERROR_PROPERTY_FORMAT;
    if (format == MPV_FORMAT_STRING) *(char **)data = strdup(p->text);
    if (format == MPV_FORMAT_DOUBLE) *(double *)data = p->number;
    if (format == MPV_FORMAT_FLAG) *(int *)data = (int)p->number;
    return 0;
  }
  return MPV_ERROR_PROPERTY_NOT_FOUND;
}
#endif

#ifndef OMIT_mpv_observe_property
int mpv_observe_property(mpv_handle *mpv, uint64_t reply_userdata, const char *name, mpv_format format) {
  char detail[64];
  (void)mpv;
  snprintf(detail, sizeof detail, " id=%llu format=%d", (unsigned long long)reply_userdata, (int)format);
  note2("observe", name, "", detail);
  return fake_observe_status;
}
#endif

#ifndef OMIT_mpv_request_log_messages
int mpv_request_log_messages(mpv_handle *ctx, const char *min_level) {
  (void)ctx;
  note2("log-level", min_level, "", "");
  return fake_log_status;
}
#endif

#ifndef OMIT_mpv_wait_event
mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout) {
  static mpv_event none;
  (void)ctx;
  pthread_mutex_lock(&fake_lock);
  if (fake_event_count > 0) {
    mpv_event *event = take_event();
    pthread_mutex_unlock(&fake_lock);
    return event;
  }
  if (!fake_wake_pending && timeout > 0) {
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    const double whole = (double)(long)timeout;
    deadline.tv_sec += (time_t)whole;
    deadline.tv_nsec += (long)((timeout - whole) * 1e9);
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    while (!fake_wake_pending && fake_event_count == 0) {
      if (pthread_cond_timedwait(&fake_woken, &fake_lock, &deadline) == ETIMEDOUT) break;
    }
  }
  if (fake_event_count > 0) {
    mpv_event *event = take_event();
    pthread_mutex_unlock(&fake_lock);
    return event;
  }
  fake_wake_pending = 0;
  pthread_mutex_unlock(&fake_lock);
  memset(&none, 0, sizeof none);
  none.event_id = MPV_EVENT_NONE;
  return &none;
}
#endif

#ifndef OMIT_mpv_wakeup
void mpv_wakeup(mpv_handle *ctx) {
  (void)ctx;
  note("wakeup");
  pthread_mutex_lock(&fake_lock);
  fake_wake_pending = 1;
  pthread_cond_broadcast(&fake_woken);
  pthread_mutex_unlock(&fake_lock);
}
#endif

#ifndef OMIT_mpv_free
void mpv_free(void *data) { free(data); }
#endif

#ifndef OMIT_mpv_error_string
const char *mpv_error_string(int error) {
  if (fake_null_errors) return NULL;
  switch (error) {
    case MPV_ERROR_INVALID_PARAMETER: return "invalid parameter";
    case MPV_ERROR_OPTION_NOT_FOUND: return "option not found";
    case MPV_ERROR_PROPERTY_NOT_FOUND: return "property not found";
    case MPV_ERROR_UNINITIALIZED: return "running mpv instance is not initialized";
    default: return error < 0 ? "fake failure" : "success";
  }
}
#endif

#ifdef NULL_mpv_wakeup
/* An absolute symbol of value 0: the loader finds it and reports no error. */
__asm__(".globl mpv_wakeup\n.type mpv_wakeup, @function\n.set mpv_wakeup, 0\n");
#endif

/* The render API. One context at a time, as libmpv has. The update callback
 * is kept so that a test can fire it; the frame information and the clock
 * are set by the test. */
static int fake_render_create_status;
static int fake_render_draw_status;
static uint64_t fake_render_update_flags;
static int fake_render_info_status;
static mpv_render_frame_info fake_render_info;
static int64_t fake_clock;
static void (*fake_update_callback)(void *);
static void *fake_update_data;
static int fake_render_context_storage __attribute__((unused));

static void fake_render_reset(void) {
  fake_render_create_status = 0;
  fake_render_draw_status = 0;
  fake_render_update_flags = 0;
  fake_render_info_status = 0;
  fake_render_info.flags = 0;
  fake_render_info.target_time = 0;
  fake_clock = 0;
  fake_update_callback = NULL;
  fake_update_data = NULL;
}

void fake_mpv_set_render_create_status(int status) { fake_render_create_status = status; }
void fake_mpv_set_render_draw_status(int status) { fake_render_draw_status = status; }
void fake_mpv_set_next_frame(uint64_t update_flags, int info_status, uint64_t flags, int64_t target_time,
                             int64_t now) {
  fake_render_update_flags = update_flags;
  fake_render_info_status = info_status;
  fake_render_info.flags = flags;
  fake_render_info.target_time = target_time;
  fake_clock = now;
}
/* Calls the update callback as mpv would; 0 when none is set. */
int fake_mpv_fire_update(void) {
  if (!fake_update_callback) return 0;
  fake_update_callback(fake_update_data);
  return 1;
}

#ifndef OMIT_mpv_render_context_create
int mpv_render_context_create(mpv_render_context **res, mpv_handle *mpv, mpv_render_param *params) {
  char entry[512];
  int used = snprintf(entry, sizeof entry, "render_create params=");
  (void)mpv;
  for (mpv_render_param *p = params; p->type != MPV_RENDER_PARAM_INVALID && used < 400; ++p) {
    used += snprintf(entry + used, sizeof entry - used, "%s%d", p == params ? "" : ",", (int)p->type);
  }
  for (mpv_render_param *p = params; p->type != MPV_RENDER_PARAM_INVALID && used < 400; ++p) {
    if (p->type == MPV_RENDER_PARAM_API_TYPE) {
      used += snprintf(entry + used, sizeof entry - used, " api=%s", (const char *)p->data);
    } else if (p->type == MPV_RENDER_PARAM_OPENGL_INIT_PARAMS) {
      const mpv_opengl_init_params *gl = p->data;
      used += snprintf(entry + used, sizeof entry - used, " loader=%s", gl->get_proc_address ? "set" : "null");
    } else if (p->type == MPV_RENDER_PARAM_ADVANCED_CONTROL) {
      used += snprintf(entry + used, sizeof entry - used, " advanced=%d", *(const int *)p->data);
    } else if (p->type == MPV_RENDER_PARAM_X11_DISPLAY || p->type == MPV_RENDER_PARAM_WL_DISPLAY) {
      used += snprintf(entry + used, sizeof entry - used, " display=%p", p->data);
    } else if (p->type == MPV_RENDER_PARAM_DRM_DISPLAY_V2) {
      const mpv_opengl_drm_params_v2 *drm = p->data;
      used += snprintf(entry + used, sizeof entry - used, " drm=%d,%d,%d,%s,%d", drm->fd, drm->crtc_id,
                       drm->connector_id, drm->atomic_request_ptr ? "set" : "null", drm->render_fd);
    }
  }
  note(entry);
  if (fake_render_create_status < 0) return fake_render_create_status;
  *res = (mpv_render_context *)&fake_render_context_storage;
  return 0;
}
#endif

#ifndef OMIT_mpv_render_context_render
int mpv_render_context_render(mpv_render_context *ctx, mpv_render_param *params) {
  char entry[256];
  int used = snprintf(entry, sizeof entry, "render_draw");
  (void)ctx;
  for (mpv_render_param *p = params; p->type != MPV_RENDER_PARAM_INVALID && used < 200; ++p) {
    if (p->type == MPV_RENDER_PARAM_OPENGL_FBO) {
      const mpv_opengl_fbo *fbo = p->data;
      used += snprintf(entry + used, sizeof entry - used, " fbo=%d %dx%d format=%d", fbo->fbo, fbo->w, fbo->h,
                       fbo->internal_format);
    } else {
      used += snprintf(entry + used, sizeof entry - used, " %d=%d", (int)p->type, *(const int *)p->data);
    }
  }
  note(entry);
  return fake_render_draw_status;
}
#endif

#ifndef OMIT_mpv_render_context_set_update_callback
void mpv_render_context_set_update_callback(mpv_render_context *ctx, mpv_render_update_fn callback,
                                            void *callback_ctx) {
  (void)ctx;
  fake_update_callback = callback;
  fake_update_data = callback_ctx;
  note(callback ? "render_update_callback set" : "render_update_callback null");
}
#endif

#ifndef OMIT_mpv_render_context_update
uint64_t mpv_render_context_update(mpv_render_context *ctx) {
  (void)ctx;
  return fake_render_update_flags;
}
#endif

#ifndef OMIT_mpv_render_context_get_info
int mpv_render_context_get_info(mpv_render_context *ctx, mpv_render_param param) {
  (void)ctx;
  if (param.type == MPV_RENDER_PARAM_NEXT_FRAME_INFO) *(mpv_render_frame_info *)param.data = fake_render_info;
  return fake_render_info_status;
}
#endif

#ifndef OMIT_mpv_render_context_free
void mpv_render_context_free(mpv_render_context *ctx) {
  (void)ctx;
  note("render_free");
}
#endif

#ifndef OMIT_mpv_get_time_us
int64_t mpv_get_time_us(mpv_handle *ctx) {
  (void)ctx;
  return fake_clock;
}
#endif

#ifdef FAKE_TIME_NS
int64_t mpv_get_time_ns(mpv_handle *ctx) {
  (void)ctx;
  return fake_clock;
}
#endif
