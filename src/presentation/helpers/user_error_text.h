#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace qm {

// The one sentence a screen, snack bar or notice shows for a failed step: the kind of failure (no
// connection, the server's answer, the library, a file, ...) in the interface language, from the message
// catalogue. Never a type name, an English exception text or a raw server body; the log keeps those.
// An application error that its code raised worded for the person shows that sentence. An empty error
// gives an empty text.
QString userErrorText(const std::exception_ptr& error);

// When the code that raised an application error worded its message for the person (it raised it with a
// wording), the way to word that sentence in whichever language is current when asked; empty for any other
// error or message (a server's text, an English one), however much it reads like a sentence of ours.
std::function<QString()> catalogueWording(const std::exception_ptr& error);

// The sentence of userErrorText as the way to word it: asked after a change of the interface language, it
// answers the same sentence in the new language (a sentence its code worded from the catalogue keeps its
// texts filled in). The way holds nothing but the error.
std::function<QString()> userErrorWording(const std::exception_ptr& error);

// The same sentence for an error already stored as text by the log or the sync status ("NetworkException:
// ...", "HttpClientException [connectionTimeout]: ...", "QuillmereApiException(503): ...",
// "QuillmereApiException(status 503, code http_503)"): its kind is read from the type name at its start; a
// text without one is an unexpected failure.
QString userErrorText(const QString& storedErrorText);

// A stored error text as a diagnostic view shows it: the message of each line without the type name that
// starts it ("NetworkException: Connection refused" reads "Connection refused"); an HTTP status the type
// carried stays ("HTTP 503: ..."). A line that is a type with its fields and no message
// ("QuillmereApiException(status 503, code http_503)") reads as the sentence of userErrorText. The log file
// keeps the whole text.
QString errorTextWithoutTypeName(const QString& storedErrorText);

} // namespace qm
