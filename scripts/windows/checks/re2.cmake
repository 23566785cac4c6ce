# Results of the cross configure checks; written by build-deps.
# key: 12-posix|10.0.0-3|cmake version 3.25.1|20220601+dfsg|bf1ad885566064e9
