/*
 * Carries out desktop requests through GLib, GTK and POSIX calls: opening a URL, finding the
 * user's folders, asking where to save, and replacing the process. Failures come back as text in
 * an optional, so an empty optional means success. The save dialog instead answers later through a
 * callback, which needs a running GTK main loop. The folder lookups only compute paths and create
 * nothing on disk.
 */
#include "gtk/linux_services.h"

#include "base/paths.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qb {

namespace fs = std::filesystem;

std::optional<std::string> GioUrlLauncher::open(const std::string& url) {
    GError* error = nullptr;
    // The URL goes to the default handler as one argument; no shell is involved.
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string msg = std::string("failed to open ") + url + ": " + (error ? error->message : "unknown error");
        // The message text was copied into msg first, because this frees the error; a null error
        // is accepted too.
        g_clear_error(&error);
        return msg;
    }
    return std::nullopt;
}

fs::path XdgKnownFolders::downloads() const {
    // GLib owns this string and returns null when the folder is not configured, hence the test
    // before it becomes a path.
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
    // Not configured: the conventional folder, never the home folder itself.
    return fs::path(g_get_home_dir()) / "Downloads";
}

fs::path XdgKnownFolders::app_data() const {
    // The identifier has to be relative: joining with an absolute path would drop the base folder.
    return fs::path(g_get_user_data_dir()) / identifier_;
}

fs::path XdgKnownFolders::app_cache() const {
    return fs::path(g_get_user_cache_dir()) / identifier_;
}

void GtkSaveDialog::run(const std::string& parent_label, const SaveDialogOptions& options,
                        std::function<void(std::optional<std::string>)> done) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), window_of_(parent_label),
                                    GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!options.default_path.empty()) {
        fs::path p(options.default_path);
        // "/home/u/a.txt" opens /home/u with the name a.txt filled in; a bare "a.txt" opens
        // start_folder_, or the chooser's own choice of folder when that is empty.
        if (p.is_absolute()) {
            gtk_file_chooser_set_current_folder(fc, p.parent_path().c_str());
            gtk_file_chooser_set_current_name(fc, p.filename().c_str());
        } else {
            if (!start_folder_.empty()) gtk_file_chooser_set_current_folder(fc, start_folder_.c_str());
            gtk_file_chooser_set_current_name(fc, options.default_path.c_str());
        }
    }
    for (const auto& f : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        // Extensions are given without the dot: "png" becomes the pattern "*.png".
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(fc, filter);
    }
    // run() returns before the user answers, so the callback moves to the heap and lives until the
    // response handler has called and deleted it. The handler also drops the reference to the
    // chooser that was taken at creation.
    auto* cb = new std::function<void(std::optional<std::string>)>(std::move(done));
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         auto* done = static_cast<std::function<void(std::optional<std::string>)>*>(data);
                         std::optional<std::string> chosen;
                         // Cancelling or closing the dialog leaves `chosen` empty, and the
                         // callback still runs, so the caller hears of every outcome.
                         if (response == GTK_RESPONSE_ACCEPT) {
                             if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                                 chosen = name;
                                 g_free(name);
                             }
                         }
                         (*done)(chosen);
                         delete done;
                         g_object_unref(d);
                     }),
                     cb);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Returns only on failure, since a successful execv replaces the running program and keeps the
// process id.
std::optional<std::string> LinuxProcessControl::restart() {
    std::vector<char*> args;
    // The pointers refer into argv_ itself, without copies, and execv needs the null entry that
    // ends the list.
    for (auto& a : argv_) args.push_back(a.data());
    args.push_back(nullptr);
    // The executable as found at start-up: after an update replaced that file,
    // /proc/self/exe still names the old one.
    const std::string self = running_executable().string();
    ::execv(self.empty() ? "/proc/self/exe" : self.c_str(), args.data());
    return std::string("failed to restart: ") + std::strerror(errno);
}

// Stricter than restart(): an unknown path is an error here, whereas restart() falls back to
// /proc/self/exe. The answer holds for this moment only, so execv may still fail afterwards.
std::optional<std::string> LinuxProcessControl::check_restart() const {
    const std::string self = running_executable().string();
    if (self.empty()) return std::string("failed to restart: the program file is unknown");
    if (::access(self.c_str(), X_OK) != 0) return "failed to restart: " + self + ": " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace qb
