# Key of the video site's player endpoint, used by the caption fallback of video metadata. No key is built in:
# empty leaves that fallback without a transcript. Set it at configure time: cmake -DQM_VIDEO_PLAYER_API_KEY=...
set(QM_VIDEO_PLAYER_API_KEY "" CACHE STRING "Player endpoint key of the video-site caption fallback (empty: off)")
# Only the service's own source sees the value, so changing it rebuilds one file.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/video_metadata_service.cpp" PROPERTIES
    COMPILE_DEFINITIONS "QM_VIDEO_PLAYER_API_KEY=\"${QM_VIDEO_PLAYER_API_KEY}\"")
