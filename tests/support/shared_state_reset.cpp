#include "tests/support/shared_state_reset.h"

#include "state/attachment_index.h"
#include "state/picture_release.h"
#include "state/shared_state.h"

#include <mutex>

namespace test_support {

void reset_shared_state() {
    using namespace issue_reporter;
    std::lock_guard<std::mutex> lock(state_mutex);
    issue_title.clear();
    issue_description.clear();
    issue_type = 0;
    status_hint = initial_status_hint;
    hint_is_error = false;
    send_progress = 0.0F;
    sending = 0;
    issue_id.clear();
    web_issue_url.clear();
    clear_attachments();
    take_textures_let_go();  // names of an earlier test's GL context: never to be deleted in another
    capture_dates.clear();
    selected_item = -1;
    annotation_editor_on = false;
    has_processing_item = false;
}

}  // namespace test_support
