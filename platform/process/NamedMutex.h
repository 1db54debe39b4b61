#pragma once
#include <QString>

namespace platform {

// A mutex known by name to every program of the desktop session, used to tell whether another
// instance already runs. The first program to open a name holds it (an flock on a file in the
// desktop folder, so a crashed holder releases it with its last descriptor); a later opener gets
// AlreadyExists() == true, as CreateMutex answers ERROR_ALREADY_EXISTS. "Global\" and "Local\"
// prefixes name the same mutex as the bare name; names are otherwise case-sensitive. An empty
// name is an unnamed mutex, which never exists already and holds nothing others can see.
class NamedMutex {
public:
    explicit NamedMutex(const QString& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Another program (or another NamedMutex object) held the name when this one was made.
    bool AlreadyExists() const { return exists_; }
    // This object holds the name (or is unnamed).
    bool IsOwner() const { return fd_ >= 0 || name_.isEmpty(); }
    QString Name() const { return name_; }

    // Takes the name when nobody holds it any longer (a holder that has ended); true when this
    // object holds it now.
    bool TryTake();

    // Whether anyone holds the name right now, without taking it.
    static bool Exists(const QString& name);

private:
    QString name_;
    int fd_ = -1;
    bool exists_ = false;
};

}  // namespace platform
