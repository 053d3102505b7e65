/* The yardstick: the smallest GTK 3 + WebKitGTK program that shows a built page, served from
 * a custom scheme out of a folder, in a 380 x 600 window. Every web view setting stays at its
 * default. Each file it serves is logged with the monotonic clock's microseconds, for the
 * benchmark's list of what the page fetches. usage: bare_view DIST_DIR */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char* dist_dir;

static const char* content_type(const char* path) {
  const char* dot = strrchr(path, '.');
  if (dot == NULL) return "text/html";
  if (strcmp(dot, ".js") == 0) return "text/javascript";
  if (strcmp(dot, ".css") == 0) return "text/css";
  if (strcmp(dot, ".svg") == 0) return "image/svg+xml";
  if (strcmp(dot, ".png") == 0) return "image/png";
  return "text/html";
}

static void answer(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path == NULL || strcmp(path, "/") == 0 || strcmp(path, "") == 0) path = "/index.html";
  fprintf(stderr, "served %" G_GINT64_FORMAT " %s\n", g_get_monotonic_time(), path);
  char* file = g_build_filename(dist_dir, path, NULL);
  gchar* body = NULL;
  gsize length = 0;
  GError* error = NULL;
  if (strstr(path, "..") != NULL || !g_file_get_contents(file, &body, &length, &error)) {
    if (error == NULL) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, path);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    GInputStream* stream = g_memory_input_stream_new_from_data(body, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type(path));
    g_object_unref(stream);
  }
  g_free(file);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bare_view DIST_DIR\n");
    return 2;
  }
  dist_dir = argv[1];
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bench", answer, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 380, 600);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
