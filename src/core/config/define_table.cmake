# The build-time define table: the fourteen environment values built into the application library,
# used when the ".env.develop" asset is missing or empty. The develop defaults point every backend at a
# development server on loopback, so a fresh build starts as a guest on its local database.
# Override any of them at configure time: cmake -DQM_ENV_API_BASE_URL=https://... (empty values are skipped).
set(QM_ENV_APP_ENV "develop" CACHE STRING "Flavour name; \"production\" selects the production flavour")
set(QM_ENV_APP_NAME "Quillmere Dev" CACHE STRING "Application name")
set(QM_ENV_SUPABASE_URL "http://127.0.0.1:54321" CACHE STRING "Hosted-backend project URL")
set(QM_ENV_SUPABASE_ANON_KEY "local-development-anon-key" CACHE STRING "Hosted-backend anonymous key")
set(QM_ENV_API_BASE_URL "http://127.0.0.1:8787" CACHE STRING "Base URL of the application's own API")
set(QM_ENV_QM_API_KEY "local-development-process-key" CACHE STRING
    "Bearer key of the link-processing API (the develop default is the one the fake backend accepts)")
set(QM_ENV_GOOGLE_WEB_CLIENT_ID "" CACHE STRING "Google OAuth client id (web flow)")
set(QM_ENV_GOOGLE_IOS_CLIENT_ID "" CACHE STRING "Google OAuth client id (native flow)")
set(QM_ENV_APP_SERVICE_CALLBACK_URL "http://127.0.0.1:54321/auth/v1/callback" CACHE STRING
    "Hosted-backend authentication callback")
set(QM_ENV_SENTRY_DSN "" CACHE STRING "Crash-reporting DSN; empty turns crash reporting off")
set(QM_ENV_APP_BUNDLE_IDENTIFIER_IOS "app.quillmere.dev" CACHE STRING "Bundle identifier")
set(QM_ENV_APP_BUNDLE_IDENTIFIER_ANDROID "app.quillmere.dev" CACHE STRING "Bundle identifier")
set(QM_ENV_APP_BUNDLE_IDENTIFIER_MACOS "app.quillmere.dev" CACHE STRING "Bundle identifier (develop callback scheme)")
set(QM_ENV_APP_GROUP_ID "group.app.quillmere.dev" CACHE STRING "App-group identifier of the sharing container")
set(QM_PRODUCTION_BUNDLE_IDENTIFIER "app.quillmere" CACHE STRING "Production bundle identifier (callback scheme)")
# Crash reporting may add trace headers only to these two hosts of the application's own API.
set(QM_TRACE_HOST_PRODUCTION "api.quillmere.app" CACHE STRING "Host of the production deployment of the API")
set(QM_TRACE_HOST_INTEGRATION "api-int.quillmere.app" CACHE STRING "Host of the integration deployment of the API")

set(_qm_define_keys APP_ENV APP_NAME SUPABASE_URL SUPABASE_ANON_KEY API_BASE_URL QM_API_KEY GOOGLE_WEB_CLIENT_ID
    GOOGLE_IOS_CLIENT_ID APP_SERVICE_CALLBACK_URL SENTRY_DSN APP_BUNDLE_IDENTIFIER_IOS APP_BUNDLE_IDENTIFIER_ANDROID
    APP_BUNDLE_IDENTIFIER_MACOS APP_GROUP_ID)
set(_qm_define_values "QM_PRODUCTION_BUNDLE_IDENTIFIER=\"${QM_PRODUCTION_BUNDLE_IDENTIFIER}\""
    "QM_TRACE_HOST_PRODUCTION=\"${QM_TRACE_HOST_PRODUCTION}\"" "QM_TRACE_HOST_INTEGRATION=\"${QM_TRACE_HOST_INTEGRATION}\"")
foreach(_key IN LISTS _qm_define_keys)
    list(APPEND _qm_define_values "QM_DEFINE_${_key}=\"${QM_ENV_${_key}}\"")
endforeach()
# Only the table's own source sees the values, so changing one rebuilds one file.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/define_table.cpp" PROPERTIES
    COMPILE_DEFINITIONS "${_qm_define_values}")
