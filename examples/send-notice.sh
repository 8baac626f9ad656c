#!/bin/sh
# A BBS event's notice to the caller on one node, run in the BBS directory:
#   send-notice.sh NODE TEXT
# e.g. `send-notice.sh 3 "The system goes down in five minutes."`
#
# bbsdata's exit status says what to do next. 1, the data says no: the
# caller has not yet read what waits in the ring, so the text is tried again
# (TRIES times, PAUSE seconds apart). 2, a mistake in this call, and 3, the
# BBS's files could not be used (the wrong directory, permissions, a node
# that holds a lock): nothing is tried again, and the sysop is told so; from
# cron the message reaches the MAILTO address.
BBSDATA=${BBSDATA:-bbsdata} TRIES=${TRIES:-6} PAUSE=${PAUSE:-10}
[ $# -eq 2 ] || { echo "usage: send-notice.sh NODE TEXT" >&2; exit 2; }
try=1
while :; do
  "$BBSDATA" send "$1" "$2"
  status=$?
  case $status in
    0) exit 0 ;;
    1) if [ "$try" -ge "$TRIES" ]; then
         echo "send-notice: node $1 took no notice in $TRIES tries; not sent" >&2
         exit 1
       fi
       try=$((try + 1))
       sleep "$PAUSE" ;;
    3) echo "send-notice: the BBS's files could not be used (above); nothing was sent" >&2
       exit 3 ;;
    *) exit "$status" ;;
  esac
done
