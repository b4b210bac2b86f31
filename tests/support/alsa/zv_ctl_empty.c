/* ALSA control plugin with no elements: lets "default" open as a control
 * device on machines without a sound card. */
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

/* Runs when the control handle is closed and frees the block allocated at open, so nothing else
   may free ext once creation has succeeded. */
static void empty_close(snd_ctl_ext_t *ext) { free(ext); }

static int empty_elem_count(snd_ctl_ext_t *ext)
{
    (void)ext;
    /* With a count of 0 no offset is valid, so empty_elem_list only has to refuse. */
    return 0;
}

static int empty_elem_list(snd_ctl_ext_t *ext, unsigned int offset, snd_ctl_elem_id_t *id)
{
    (void)ext; (void)offset; (void)id;
    return -EINVAL;
}

static snd_ctl_ext_key_t empty_find_elem(snd_ctl_ext_t *ext, const snd_ctl_elem_id_t *id)
{
    (void)ext; (void)id;
    /* A failed lookup is reported with the library's own key value, not with a negative errno as
       in the other callbacks. */
    return SND_CTL_EXT_KEY_NOT_FOUND;
}

static int empty_get_attribute(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, int *type,
                               unsigned int *acc, unsigned int *count)
{
    (void)ext; (void)key; (void)type; (void)acc; (void)count;
    return -EINVAL;
}

static int empty_get_integer_info(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, long *imin,
                                  long *imax, long *istep)
{
    (void)ext; (void)key; (void)imin; (void)imax; (void)istep;
    return -EINVAL;
}

static int empty_read_integer(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, long *value)
{
    (void)ext; (void)key; (void)value;
    return -EINVAL;
}

static int empty_write_integer(snd_ctl_ext_t *ext, snd_ctl_ext_key_t key, long *value)
{
    (void)ext; (void)key; (void)value;
    return -EINVAL;
}

static int empty_read_event(snd_ctl_ext_t *ext, snd_ctl_elem_id_t *id, unsigned int *event_mask)
{
    (void)ext; (void)id; (void)event_mask;
    /* Tells the reader that no event is pending, which is a normal state and not a failure like
       -EINVAL. */
    return -EAGAIN;
}

static const snd_ctl_ext_callback_t empty_callback = {
    .close = empty_close,
    .elem_count = empty_elem_count,
    .elem_list = empty_elem_list,
    .find_elem = empty_find_elem,
    .get_attribute = empty_get_attribute,
    .get_integer_info = empty_get_integer_info,
    .read_integer = empty_read_integer,
    .write_integer = empty_write_integer,
    .read_event = empty_read_event,
};

SND_CTL_PLUGIN_DEFINE_FUNC(zvempty)
{
    (void)root;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        /* These keys may stand in the definition but set nothing here. Any other key fails the
           open, so a misspelt option is reported instead of ignored. */
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }

    /* The zeroed block also terminates the strings below: each strncpy stops one byte short of its
       array, so the last byte stays 0. */
    snd_ctl_ext_t *ext = calloc(1, sizeof(*ext));
    if (!ext)
        return -ENOMEM;
    ext->version = SND_CTL_EXT_VERSION;
    ext->card_idx = 0;
    strncpy(ext->id, "ZvEmpty", sizeof(ext->id) - 1);
    strncpy(ext->driver, "zvempty", sizeof(ext->driver) - 1);
    strncpy(ext->name, "Test control", sizeof(ext->name) - 1);
    strncpy(ext->longname, "Control device without elements", sizeof(ext->longname) - 1);
    strncpy(ext->mixername, "None", sizeof(ext->mixername) - 1);
    /* There is no descriptor to wait on, as this control never raises events. */
    ext->poll_fd = -1;
    ext->callback = &empty_callback;
    ext->private_data = NULL;

    int err = snd_ctl_ext_create(ext, name, mode);
    if (err < 0) {
        /* Creation failed, so no handle will ever call empty_close; the block has to be freed
           here. */
        free(ext);
        return err;
    }
    *handlep = ext->handle;
    return 0;
}

SND_CTL_PLUGIN_SYMBOL(zvempty);
