#!/bin/busybox sh
# The guest's init. It sends what it sees over the second serial port, and switches the machine off.
/bin/busybox --install -s /bin
mount -t devtmpfs none /dev
mount -t proc none /proc
mount -t sysfs none /sys
mount -t securityfs none /sys/kernel/security
insmod /efivarfs.ko
mount -t efivarfs none /sys/firmware/efi/efivars

mkdir -p /notes /seen/variables /seen/pcrs
uname -r >/seen/release
cp /proc/cmdline /seen/
cp /sys/firmware/efi/efivars/*-4a67b082-0a4c-41cf-b6c7-440b29bb8c4f /seen/variables/
if [ -e /dev/tpm0 ]; then
    cp /sys/class/tpm/tpm0/pcr-sha256/1[123] /seen/pcrs/
    cp /sys/kernel/security/tpm0/binary_bios_measurements /seen/events
fi

{
    echo BEGIN
    tar -cz seen notes $(ls -d .extra 2>/dev/null) | base64
    echo END.
} >/dev/ttyS1
poweroff -f
